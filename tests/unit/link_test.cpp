/*
 * Tests Link, the serial connection behind the FakeApp window. The tests cover opening COM1 at
 * start-up, port error boxes and their stderr copy, the Connect and Disconnect buttons, and waited
 * transactions that end on the reply's framing or after 151 rounds. They also cover no-wait sends,
 * the bounded reply text and byte store, delays on a millisecond clock, the log pane's clearing
 * rules and the failure notice. Time passes only through the fake scheduler: sched.at queues a
 * callback, sched.advance moves the clock, and injected port bytes arrive after their given delay
 * in milliseconds.
 */
#include <gtest/gtest.h>

#include "fake/fake_app.h"

namespace qx {
namespace {

using fake::FakeApp;

// Copies each char of the string into Bytes. A string built with an explicit length keeps its
// embedded NUL bytes this way.
Bytes bytes(const std::string& s) { return Bytes(s.begin(), s.end()); }

class LinkTest : public ::testing::Test {
 protected:
  void SetUp() override { app.start(); }
  // The receiver stays silent; the test supplies the far end's bytes itself.
  void scriptReply(const std::vector<std::pair<std::uint32_t, std::string>>& pieces) {
    // With the fake receiver model silent, only the injected pieces come back. Each pair gives a
    // delay in milliseconds and the text that arrives then.
    app.model.faults().silent = true;
    for (const auto& [delay, text] : pieces) app.port.inject(bytes(text), delay);
  }
  FakeApp app;
  Link& link() { return app.link(); }
};

TEST_F(LinkTest, StartUpOpensComOneAndLightsConnect) {
  EXPECT_TRUE(link().linkOpen());
  EXPECT_EQ(app.port.opened_port, 1);
  // The settings are expected in the order baud rate, parity, data bits, stop bits.
  EXPECT_EQ(FormatLineSettings(app.port.settings), "115200,N,8,1");
  EXPECT_EQ(app.button("cmd_conn_0").backColor(), colors::kGreen);
  EXPECT_EQ(app.button("cmd_conn_1").backColor(), colors::kLightGrey);
  EXPECT_TRUE(app.timer("tim_rx").running());
  EXPECT_TRUE(app.msgbox.shown.empty());
  EXPECT_TRUE(app.port.written.empty()) << "start-up sends nothing";
}

TEST_F(LinkTest, ChoosingAMissingPortReportsItAndClosesTheLink) {
  // Here the combo is chosen by its shown text. The port error test below chooses by index
  // instead.
  app.combo("cbo_com").choose("COM2:");
  EXPECT_EQ(app.main->connection().comPort(), 2);
  ASSERT_EQ(app.msgbox.shown.size(), 1u);
  EXPECT_EQ(app.msgbox.shown[0].text, "RS-232 port error on COM 2: !");
  EXPECT_EQ(app.msgbox.shown[0].icon, MsgIcon::None);
  // The detail names the device file, and COM2 leads to /dev/ttyS1: COMn falls back to ttyS
  // numbered n-1.
  EXPECT_NE(app.msgbox.shown[0].detail.find("/dev/ttyS1"), std::string::npos);
  EXPECT_FALSE(link().linkOpen());
  EXPECT_EQ(app.button("cmd_conn_0").backColor(), colors::kLightGrey);
  EXPECT_EQ(app.button("cmd_conn_1").backColor(), colors::kRed);
  EXPECT_FALSE(app.timer("tim_rx").running());
}

TEST_F(LinkTest, PortErrorsNameTheDeviceTheCauseAndTheRemedyInTheBoxAndOnStandardError) {
  struct Case {
    const char* name;
    int port;
    std::vector<std::string> words;  // in the details
  };
  // These three sets let each case hit a different open failure: port 2 is absent, 3 is busy and 4
  // is denied.
  app.port.present = {1, 3, 4};
  app.port.busy = {3};
  app.port.denied = {4};
  const Case cases[] = {
      {"missing",
       2,
       {"Device: /dev/ttyS1\n", "does not exist", "choose what COM2 leads to in the Ports dialog",
        "Ctrl+Shift+P"}},
      {"busy", 3, {"Device: /dev/ttyS2\n", "busy", "another program holds /dev/ttyS2 open"}},
      {"permission denied",
       4,
       {"Device: /dev/ttyS3\n", "permission denied", "dialout", "log in again"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    app.msgbox.shown.clear();
    testing::internal::CaptureStderr();
    // The index is zero-based, so COM3 is index 2.
    app.combo("cbo_com").choose(c.port - 1);
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_EQ(app.msgbox.shown.size(), 1u);
    const auto& box = app.msgbox.shown[0];
    EXPECT_EQ(box.text, "RS-232 port error on COM " + std::to_string(c.port) + ": !");
    for (const auto& w : c.words) EXPECT_NE(box.detail.find(w), std::string::npos) << w;
    // Each failure is also written to standard error as the box text, a newline, the detail and a
    // final newline.
    EXPECT_EQ(err, box.text + "\n" + box.detail + "\n");
  }
}

TEST(PortErrorText, NumberCarriesOneLeadingBlankOrItsSign) {
  EXPECT_EQ(PortErrorText(3), "RS-232 port error on COM 3: !");
  // A positive number gets one blank before its digits. A negative number's minus sign takes that
  // place, so "COM-1" has no blank.
  EXPECT_EQ(PortErrorText(-1), "RS-232 port error on COM-1: !");
}

TEST_F(LinkTest, ConnectAndDisconnect) {
  // Disconnect of an open link.
  app.button("cmd_conn_1").click();
  EXPECT_FALSE(link().linkOpen());
  EXPECT_FALSE(app.port.isOpen());
  EXPECT_EQ(app.button("cmd_conn_1").backColor(), colors::kRed);
  // Closing the link leaves the receive timer running. Its polls then find no data.
  EXPECT_TRUE(app.timer("tim_rx").running()) << "the poll keeps running and finds nothing";
  // Disconnect while closed does nothing.
  app.button("cmd_conn_1").setBackColor(colors::kWhite);
  app.button("cmd_conn_1").click();
  EXPECT_EQ(app.button("cmd_conn_1").backColor(), colors::kWhite);
  // Connect reopens; Connect while open closes and reopens the same port.
  app.button("cmd_conn_0").click();
  app.button("cmd_conn_0").click();
  EXPECT_TRUE(link().linkOpen());
  // Three opens: one at start-up, one for the first Connect, and one for the second Connect, which
  // closes and reopens the same port.
  EXPECT_EQ(app.port.opens, 3);
  EXPECT_EQ(app.port.opened_port, 1);
}

TEST_F(LinkTest, WaitedTransactionCollectsTheFramedReply) {
  link().sendCommand("WP_Aspect[Full]$\r");
  EXPECT_TRUE(link().replyDone());
  // The fake model echoes the command, so the reply equals the 17-byte line that was sent.
  EXPECT_EQ(link().replyText(), "WP_Aspect[Full]$\r");
  EXPECT_EQ(app.port.written, bytes("WP_Aspect[Full]$\r"));
  EXPECT_FALSE(link().awaitingReply());
  EXPECT_EQ(link().received().bytes()[0], 'W');
  EXPECT_EQ(link().received().byteCount(), 17u);
}

TEST_F(LinkTest, ReplyFramingCases) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::uint32_t, std::string>> pieces;
    bool done;
    std::string reply;
  };
  // The cases use the waited-transaction timeout: a wait lasts 302 ms (see the silent-receiver
  // test), so a piece at 400 ms arrives too late. The cases also expect the ], $ and CR to come in
  // one unbroken run, with no restart after a stray extra character.
  const Case cases[] = {
      {"bytes before the reply belong to it", {{5, "xyWP_A[1]$\r"}}, true, "xyWP_A[1]$\r"},
      {"terminator split across ticks", {{5, "WP_A[1]$"}, {150, "\r"}}, true, "WP_A[1]$\r"},
      {"bytes after the terminator in the same batch", {{5, "WP_A[1]$\rzz"}}, true, "WP_A[1]$\rzz"},
      {"a second ] does not restart the match", {{5, "WP_A[1]]$\r"}}, false, ""},
      {"doubled $", {{5, "WP_A[1]$$\r"}}, false, ""},
      {"line feed before the carriage return", {{5, "WP_A[1]$\n\r"}}, false, ""},
      {"reply after the wait ended", {{400, "WP_A[1]$\r"}}, false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    scriptReply(c.pieces);
    const auto reply = link().sendCommand("WP_A[?]$\r");
    EXPECT_EQ(reply.has_value(), c.done);
    EXPECT_EQ(link().replyDone(), c.done);
    if (c.done) {
      EXPECT_EQ(reply, c.reply);
      EXPECT_EQ(link().replyText(), c.reply);
    }
    // Advancing 1000 ms lets any pieces still pending arrive and be dropped. Without it they could
    // leak into the next case's transaction.
    app.sched.advance(1000);  // let late bytes arrive and be dropped
  }
}

TEST_F(LinkTest, SilentReceiverEndsTheWaitAfter151Rounds) {
  app.model.faults().silent = true;
  const auto t0 = app.sched.now64();
  link().sendCommand("WP_Display[Off]$\r");
  EXPECT_FALSE(link().replyDone());
  // 151 rounds of Delay(0.001), each ending at the first reading 2 ms past its start.
  EXPECT_EQ(app.sched.now64() - t0, 302u);
}

TEST_F(LinkTest, ClosedLinkSendsNothingAndSaysSo) {
  link().sendCommand("WP_Aspect[Full]$\r");
  ASSERT_TRUE(link().replyDone());
  app.button("cmd_conn_1").click();
  app.port.written.clear();
  link().sendCommand("WP_Aspect[Full]$\r");
  // A refused send clears replyDone, even though the last transaction had set it.
  EXPECT_FALSE(link().replyDone()) << "cleared even though the last transaction set it";
  link().sendCommandNoWait("WP_OverscanH[3]$\r");
  EXPECT_TRUE(app.port.written.empty());
  // Each refused send shows its own box, so the two sends give two boxes.
  EXPECT_EQ(app.msgbox.texts(),
            (std::vector<std::string>{"RS232 is disconnected !", "RS232 is disconnected !"}));
  EXPECT_EQ(app.msgbox.shown[0].icon, MsgIcon::Error);
}

TEST_F(LinkTest, NoWaitAnswerIsDropped) {
  link().sendCommand("WP_Aspect[Full]$\r");
  ASSERT_TRUE(link().replyDone());
  link().sendCommandNoWait("WP_OverscanH[3]$\r");
  app.sched.advance(500);
  // The fake model did receive the line, even though its answer is not kept.
  EXPECT_EQ(app.model.lines().back(), "WP_OverscanH[3]$\r");
  EXPECT_TRUE(link().received().text().empty());
  EXPECT_EQ(link().received().byteCount(), 0u);
  EXPECT_TRUE(link().replyDone()) << "left as the waited transaction set it";
  // 34 = 17 for the echo of "WP_Aspect[Full]$\r" plus 17 for the echo of "WP_OverscanH[3]$\r". The
  // log count keeps growing after the waited reply.
  EXPECT_EQ(link().received().logCount(), 34u) << "counted on top of the waited reply";
}

TEST_F(LinkTest, SendBytesSendsTheStoreAndCollectsRawReplyBytes) {
  // The explicit length of 21 keeps the NUL inside the string. Without it, the string would stop
  // at the NUL.
  const std::string line = std::string("WP_DisplayOn[3,\x00\xff\r]$\r", 21);
  scriptReply({{5, std::string("WP_DisplayOn[1,\x00]$\r", 19)}});
  const auto reply = link().sendBytes(bytes(line));
  EXPECT_EQ(app.port.written, bytes(line));
  ASSERT_TRUE(link().replyDone());
  EXPECT_EQ(reply, std::string("WP_DisplayOn[1,\x00]$\r", 19));
  EXPECT_EQ(link().received().byteCount(), 19u);
  // Index 15 is the byte right after "WP_DisplayOn[1,". It is the NUL, and it is kept in the byte
  // store.
  EXPECT_EQ(link().received().bytes()[15], 0x00);
}

TEST_F(LinkTest, ByteStoreNeverOverruns) {
  std::string longReply = "WP_Info[" + std::string(100, 'x') + "]$\r";
  scriptReply({{5, longReply}});
  link().sendCommand("WP_Info[?]$\r");
  ASSERT_TRUE(link().replyDone());
  EXPECT_EQ(link().replyText(), longReply) << "the reply text keeps everything";
  // The reply is 8 + 100 + 3 = 111 bytes, but the byte store keeps only the first 75. Index 74
  // therefore falls inside the run of x's, which spans indices 8 to 107.
  EXPECT_EQ(link().received().byteCount(), 75u);
  EXPECT_EQ(link().received().bytes()[74], 'x');
}

TEST_F(LinkTest, AFloodBeforeOrAfterTheReplyKeepsItsTextBoundedAndTheReplyWhole) {
  const std::string junk(64 * 1024, 'j');
  const std::string reply = "WP_A[1]$\r";
  struct Case {
    const char* name;
    std::vector<std::pair<std::uint32_t, std::string>> pieces;
    std::string text_ends;  // what the reply text ends with
  };
  const Case cases[] = {
      {"flood, then the reply at a later tick", {{5, junk}, {150, junk}, {250, reply}}, reply},
      {"flood and the reply in one batch", {{5, junk + reply}}, reply},
      {"the reply, then a flood in the same batch", {{5, reply + junk}}, junk.substr(0, 100)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    scriptReply(c.pieces);
    link().sendCommand("WP_A[?]$\r");
    ASSERT_TRUE(link().replyDone());
    const std::string& text = link().replyText();
    // However large the flood, the kept text never exceeds twice kReplyBound.
    EXPECT_LE(text.size(), 2 * kReplyBound);
    EXPECT_TRUE(text.ends_with(c.text_ends));
    EXPECT_NE(text.find(reply), std::string::npos);
    std::size_t total = 0;
    for (const auto& piece : c.pieces) total += piece.second.size();
    // Every byte that arrived is either in the kept text or counted as dropped, so nothing goes
    // missing unaccounted.
    EXPECT_EQ(text.size() + link().received().textDropped(), total) << "the rest is counted";
    EXPECT_EQ(link().received().byteCount(), 75u) << "the byte store as ever";
    app.sched.advance(1000);
  }
}

TEST_F(LinkTest, DelayEndsStrictlyAfterTheTimeOnAWholeMillisecondClock) {
  for (float s : {0.001f, 0.05f, 0.1f, 0.15f}) {
    const auto t0 = app.sched.now64();
    link().delay(s);
    // The expected time is the seconds rounded to whole milliseconds, plus 1, because the delay
    // ends strictly after its time. For example, 0.05 s gives 50 + 1 = 51 ms.
    EXPECT_EQ(app.sched.now64() - t0, static_cast<std::uint64_t>(s * 1000.0f + 0.5f) + 1) << s;
    EXPECT_FALSE(link().delayActive());
  }
}

TEST(LinkClockWrap, DelaySpanningTheWrapOfTheMillisecondClock) {
  // Each start is 20 ms below 2^32 or 2^31, so the 51 ms delay crosses that point of the
  // millisecond clock. It must still last exactly 51 ms.
  for (std::uint64_t start : {(1ull << 32) - 20, (1ull << 31) - 20}) {
    FakeApp app(start);
    app.start();
    const auto t0 = app.sched.now64();
    app.link().delay(0.05f);
    EXPECT_EQ(app.sched.now64() - t0, 51u) << start;
  }
}

TEST_F(LinkTest, DelayPumpsEventsAndSetsDelayActive) {
  bool seen_active = false;
  // The callback is due at +10 ms, inside the 100 ms delay. It runs, and sees delayActive set,
  // only if delay pumps scheduled events.
  app.sched.at(app.sched.now64() + 10, [&] { seen_active = link().delayActive(); });
  link().delay(0.1f);
  EXPECT_TRUE(seen_active);
}

TEST_F(LinkTest, LogPaneClearingRules) {
  // Auto-clear: a batch arriving above 300 counted characters empties the pane first.
  app.check("chk_auto").click();
  EXPECT_TRUE(app.main->connection().autoClear());
  // 301 is above the threshold of 300, so the next batch empties the pane first. The count then
  // restarts at that batch's 3 bytes.
  app.port.inject(Bytes(301, 'y'));  // counted, outside any transaction
  app.sched.advance(150);
  ASSERT_EQ(link().received().logCount(), 301u);
  app.text("txt_rx").setText("old traffic");
  app.port.inject(bytes("abc"));
  app.sched.advance(150);
  EXPECT_EQ(app.text("txt_rx").text(), "");
  EXPECT_EQ(link().received().logCount(), 3u);
  // Without auto-clear the pane is emptied when the count passes 65530.
  app.check("chk_auto").click();
  EXPECT_FALSE(app.main->connection().autoClear());
  app.button("cmd_clear").click();
  ASSERT_EQ(link().received().logCount(), 0u);
  app.text("txt_rx").setText("old traffic");
  // 65531 is above 65530, so the pane is emptied and the count drops to 0.
  app.port.inject(Bytes(65531, 'z'));
  app.sched.advance(150);
  EXPECT_EQ(link().received().logCount(), 0u);
  EXPECT_EQ(app.text("txt_rx").text(), "");
  // The clear button.
  app.port.inject(Bytes(9, 'y'));
  app.sched.advance(150);
  ASSERT_EQ(link().received().logCount(), 9u);
  app.button("cmd_clear").click();
  EXPECT_EQ(link().received().logCount(), 0u);
}

// A waited send asked for while another waits is refused; a not-waited one is held and goes
// out right after the waiting transaction, whose reply stays its own.
TEST_F(LinkTest, SendDuringAWaitedTransactionIsRefusedOrHeld) {
  // With 100 ms of latency, the outer wait is still running when the callback fires at +20 ms.
  app.model.faults().latency_ms = 100;
  bool inner_done = true;
  std::size_t written_meanwhile = 0;
  app.sched.at(app.sched.now64() + 20, [&] {
    link().sendCommand("WP_Display[On]$\r");
    inner_done = link().replyDone();
    link().sendCommandNoWait("WP_KeyMenu[]$\r");
    link().sendCommandNoWait("WP_KeyPlus[]$\r");
    written_meanwhile = app.port.written.size();
  });
  link().sendCommand("WP_Aspect[Full]$\r");
  EXPECT_FALSE(inner_done);
  // The 17 bytes are only the outer command. The refused waited send and the two held lines wrote
  // nothing yet.
  EXPECT_EQ(written_meanwhile, 17u) << "nothing goes out inside the waiting transaction";
  EXPECT_TRUE(link().replyDone()) << "the outer transaction is not disturbed";
  EXPECT_EQ(link().replyText(), "WP_Aspect[Full]$\r");
  EXPECT_EQ(link().received().byteCount(), 17u)
      << "the held lines' answers stay out of the reply's bytes";
  // The held lines go out after the outer reply, in the order they were asked for.
  EXPECT_EQ(app.port.written, bytes("WP_Aspect[Full]$\rWP_KeyMenu[]$\rWP_KeyPlus[]$\r"));
  EXPECT_FALSE(link().awaitingReply());
}

TEST_F(LinkTest, StuckOutputEndsTheTransactionUnsent) {
  // With the output stuck, the write never happens, and the transaction ends without waiting for a
  // reply.
  app.port.stuck = true;
  link().sendCommand("WP_Aspect[Full]$\r");
  EXPECT_FALSE(link().replyDone());
  EXPECT_FALSE(link().awaitingReply());
  EXPECT_TRUE(app.port.written.empty());
}

TEST_F(LinkTest, VanishedPortClosesTheLink) {
  // The hang-up comes 50 ms into the wait, so the far end disappears while the transaction waits.
  app.sched.at(app.sched.now64() + 50, [&] { app.port.hangUp(); });
  link().sendCommand("WP_Aspect[Full]$\r");  // the far end goes away during the wait
  EXPECT_FALSE(link().replyDone());
  EXPECT_FALSE(link().linkOpen());
  EXPECT_EQ(app.button("cmd_conn_1").backColor(), colors::kRed);
  link().sendCommand("WP_Aspect[Full]$\r");
  // Only the send after the hang-up shows a box, because the link is closed by then.
  EXPECT_EQ(app.msgbox.texts(), std::vector<std::string>{"RS232 is disconnected !"});
}

TEST_F(LinkTest, FailureNoticeHidesAfterOneSecond) {
  auto& notice = app.label("lab_ctrl_reply");
  link().showNotice(notice, "Send fail !");
  EXPECT_TRUE(notice.visible());
  EXPECT_EQ(notice.text(), "Send fail !");
  // The notice is still shown at 999 ms and hidden by 1001 ms, so it hides at about one second.
  app.sched.advance(999);
  EXPECT_TRUE(notice.visible());
  app.sched.advance(2);
  EXPECT_FALSE(notice.visible());
  EXPECT_FALSE(app.timer("tim_fail").running());
}

}  // namespace
}  // namespace qx
