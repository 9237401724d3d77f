// The traffic monitor's record of the link: lines as sent and received, bounded, visible.

#include "monitor/traffic_log.h"

#include <gtest/gtest.h>

#include "receiver_read_queries.h"
#include "receiver_test_support.h"

namespace qx {
namespace {

using fake::FakeApp;
using testing_support::bytes;

// CR and LF show as <CR> and <LF>, and other control bytes, DEL and bytes above 7F as uppercase
// hex in angle brackets; HexText gives uppercase pairs joined by single spaces, and empty input
// gives empty text for both.
TEST(TrafficText, ControlBytesAreShownVisiblyAndHexIsExact) {
  struct Case {
    std::string in, visible, hex;
  };
  const Case cases[] = {
      {"WP_Aspect[16:9]$\r", "WP_Aspect[16:9]$<CR>",
       "57 50 5F 41 73 70 65 63 74 5B 31 36 3A 39 5D 24 0D"},
      {std::string("a\n\0\x1b\x7f\xff", 6), "a<LF><00><1B><7F><FF>", "61 0A 00 1B 7F FF"},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(VisibleText(bytes(c.in)), c.visible);
    EXPECT_EQ(HexText(bytes(c.in)), c.hex);
  }
  EXPECT_EQ(TimeOfDayText(0), "00:00:00.000");
  // (14 * 60 + 3) * 60 + 7 = 50587 s, and times 1000 plus 42 gives 50587042 ms, which is
  // 14:03:07.042; time wraps every 24 hours, as the next check shows.
  EXPECT_EQ(TimeOfDayText(((14 * 60 + 3) * 60 + 7) * 1000 + 42), "14:03:07.042");
  EXPECT_EQ(TimeOfDayText(24u * 3600 * 1000 + 5), "00:00:00.005") << "the next day";
  // Fields are tab-separated: time, "+" with the ms since and " ms", direction word, visible text
  // and hex. An event line puts its text in the text column and leaves hex empty, so it ends with
  // a tab.
  EXPECT_EQ(TrafficLineText({1, 1000, 12, TrafficDirection::Received, bytes("X]$\r"),
                             TrafficEvent::None, "", 0}),
            "00:00:01.000\t+12 ms\treceived\tX]$<CR>\t58 5D 24 0D");
  TrafficLine event{7, 1000, 0, TrafficDirection::Event, {}, TrafficEvent::NoReply, "No, \"reply\"",
                    0};
  EXPECT_EQ(TrafficLineText(event), "00:00:01.000\t+0 ms\tevent\tNo, \"reply\"\t");
  // The CSV row gives number, time, bare ms since, direction, text quoted with its quotes doubled,
  // an empty hex field, and a CR LF ending.
  EXPECT_EQ(TrafficCsvLine(event), "7,00:00:01.000,0,event,\"No, \"\"reply\"\"\",\r\n");
}

// A field is quoted only when it holds a comma, a quote, LF or CR, and each quote inside is
// doubled; an empty field stays empty.
TEST(TrafficText, CsvFieldsAreQuotedOnlyWhenTheyMustBe) {
  const std::pair<std::string, std::string> cases[] = {
      {"plain", "plain"},
      {"a,b", "\"a,b\""},
      {"say \"x\"", "\"say \"\"x\"\"\""},
      {"two\nlines", "\"two\nlines\""},
      {"cr\r", "\"cr\r\""},
      {"", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(CsvField(in), out) << in;
}

TEST(TrafficText, FileHeaderNamesToolPortDeviceDateAndZone) {
  const TrafficFileInfo info{"QX-ZENK-RX v2.2.8", "COM1", "/dev/tty,USB0", "2024-05-03 14:03:07",
                             "UTC+02:00 (CEST)"};
  // The text header is "# " lines ending in LF. The CSV header drops the "#", ends lines with CR
  // LF, quotes the port line because the device name holds a comma, and adds the column-name row;
  // empty port and device read "never connected".
  EXPECT_EQ(TrafficFileHeader(info, false),
            "# Traffic of QX-ZENK-RX v2.2.8\n"
            "# Port: COM1 (/dev/tty,USB0)\n"
            "# Date: 2024-05-03 14:03:07 UTC+02:00 (CEST)\n");
  EXPECT_EQ(TrafficFileHeader(info, true),
            "Traffic of QX-ZENK-RX v2.2.8\r\n"
            "\"Port: COM1 (/dev/tty,USB0)\"\r\n"
            "Date: 2024-05-03 14:03:07 UTC+02:00 (CEST)\r\n"
            "number,time,since_ms,direction,text,hex\r\n");
  EXPECT_NE(TrafficFileHeader({"t", "", "", "d", "z"}, false).find("Port: never connected"),
            std::string::npos);
}

TEST(TrafficLog, ReceivedBytesBecomeLinesAtTheTerminatorASendOrTheLengthBound) {
  std::uint32_t now = 5;
  TrafficLog log([&] { return now; }, 4);
  int changes = 0;
  log.onChanged([&] { ++changes; });
  log.sent(bytes("WP_Info[?]$\r"));
  log.received(bytes("WP_In"));
  EXPECT_EQ(log.lines().size(), 1u) << "half a reply is no line yet";
  now = 9;
  log.received(bytes("fo[1.0]$\rWP_"));
  ASSERT_EQ(log.lines().size(), 2u);
  EXPECT_EQ(log.lines()[1].bytes, bytes("WP_Info[1.0]$\r"));
  EXPECT_EQ(log.lines()[1].time_ms, 9u);
  EXPECT_EQ(log.pending(), bytes("WP_"));
  log.sent(bytes("K"));  // what was heard before a send is a line of its own
  EXPECT_EQ(log.lines()[2].bytes, bytes("WP_"));
  EXPECT_EQ(log.lines()[3].direction, TrafficDirection::Sent);
  log.received(Bytes(TrafficLog::kMaxLineBytes + 1, 'x'));
  EXPECT_EQ(log.lines().back().bytes.size(), TrafficLog::kMaxLineBytes);
  EXPECT_EQ(log.pending().size(), 1u);
  // Four kept, the newest; numbers go on counting.
  EXPECT_EQ(log.lines().size(), 4u);
  EXPECT_EQ(log.lines().front().number, 2u);
  EXPECT_EQ(log.total(), 5u);
  EXPECT_EQ(changes, 4) << "a piece that ends no line changes nothing";
}

// Received bytes carry the time the port announced them, not the later time the link takes
// them; bytes dropped unread before a send lend their times to nothing.
TEST(TrafficLog, ReceivedLinesAreStampedWhenTheirBytesArrived) {
  std::uint32_t now = 0;
  std::size_t waiting = 0;
  TrafficLog log([&] { return now; });
  log.setWaiting([&] { return waiting; });
  // The port announces its count of bytes waiting; arrive raises that count, while take empties it
  // and hands the log the bytes.
  auto arrive = [&](std::uint32_t t, std::size_t n) {
    now = t;
    waiting += n;
    log.arrived(waiting);
  };
  auto take = [&](std::uint32_t t, const std::string& s) {
    now = t;
    waiting = 0;
    log.received(bytes(s));
  };

  // Trace: after the send at 100 ms, 5 bytes come at 130 and 9 at 160. The 12-byte reply ends
  // within the second group, so it is stamped 160, first_ms is 130 and since_ms is 160 - 100 = 60,
  // with "WP" left pending.
  now = 100;
  log.sent(bytes("WP_Info[?]$\r"));
  arrive(130, 5);  // "WP_In"
  arrive(160, 9);  // "fo[1]$\rWP"
  take(200, "WP_Info[1]$\rWP");
  ASSERT_EQ(log.lines().size(), 2u);
  EXPECT_EQ(log.lines()[1].time_ms, 160u) << "complete when its last byte came";
  EXPECT_EQ(log.lines()[1].first_ms, 130u);
  EXPECT_EQ(log.lines()[1].since_ms, 60u);

  // Three stray bytes wait when the next waited send drops them.
  arrive(210, 3);
  now = 250;
  waiting = 0;
  log.sent(bytes("WP_Aspect[?]$\r"));
  arrive(270, 17);
  take(300, "WP_Aspect[16:9]$\r");
  const auto& l = log.lines();
  ASSERT_EQ(l.size(), 6u);
  EXPECT_EQ(l[2].bytes, bytes("WP")) << "the unfinished line ends at the send";
  EXPECT_EQ(l[3].event, TrafficEvent::Discarded);
  EXPECT_EQ(l[3].text, "3 bytes dropped unread before the send");
  EXPECT_EQ(l[5].time_ms, 270u);

  // Bytes no notice announced: the time they were taken, the best there is.
  take(400, "X]$\r");
  EXPECT_EQ(log.lines().back().time_ms, 400u);
}

class TrafficOnFakePlatform : public ::testing::Test {
 protected:
  // The log reads the fake port's count of waiting bytes and watches the link's traffic; its clock
  // is the fake scheduler's ms, and app is declared before log, so it exists when log is built.
  void SetUp() override {
    app.start();
    log.setWaiting([this] { return app.port.inBufferCount(); });
    app.link().setTrafficObserver(&log);
  }
  std::vector<TrafficEvent> events() const {
    std::vector<TrafficEvent> out;
    for (const TrafficLine& l : log.lines())
      if (l.direction == TrafficDirection::Event) out.push_back(l.event);
    return out;
  }
  // After recording a failure, it returns a static empty line, so callers can still read .text.
  const TrafficLine& lastEvent(TrafficEvent kind) const {
    for (auto it = log.lines().rbegin(); it != log.lines().rend(); ++it)
      if (it->event == kind) return *it;
    static const TrafficLine none;
    ADD_FAILURE() << "no event " << static_cast<int>(kind);
    return none;
  }
  void read() {
    app.label("lab_title_zenk").click();
    app.button("cmd_ctrl_read").click();
    // Advances fake time by 200 ms, so the Read's queries and replies play out before the checks.
    app.sched.advance(200);
  }

  FakeApp app;
  TrafficLog log{[this] { return static_cast<std::uint32_t>(app.sched.nowMs()); }};
};

// A Read's queries and replies in order between its start and end, each reply stamped when
// the receiver's answer arrived (send + latency), not at the link's 100 ms receive step.
TEST_F(TrafficOnFakePlatform, ReadGivesEachQueryAndItsReplyAtItsTrueTime) {
  app.model.faults().latency_ms = 37;
  read();
  const auto& lines = log.lines();
  // Lines alternate query and reply, framed by the Read's start and end events.
  const std::size_t rows = 2 * std::size(testing_support::kReadQueries);  // each and its reply
  ASSERT_EQ(lines.size(), rows + 2);
  EXPECT_EQ(lines.front().text, "Receiver Read started");
  EXPECT_EQ(lines.back().text, "Receiver Read ended");
  for (std::size_t i = 0; i < rows; ++i) {
    const TrafficLine& l = lines[i + 1];
    const std::string text(l.bytes.begin(), l.bytes.end());
    SCOPED_TRACE(text);
    const std::string& query = testing_support::kReadQueries[i / 2];
    if (i % 2 == 0) {
      EXPECT_EQ(l.direction, TrafficDirection::Sent);
      EXPECT_EQ(text, query);
    } else {
      EXPECT_EQ(l.direction, TrafficDirection::Received);
      // The reply's word, up to and including '[', matches its query's word.
      EXPECT_EQ(text.substr(0, text.find('[') + 1), query.substr(0, query.find('[') + 1));
      // Each reply is stamped at its query's time plus the 37 ms latency.
      EXPECT_EQ(l.time_ms, lines[i].time_ms + 37);
      EXPECT_EQ(l.since_ms, 37u);
    }
  }
}

// What goes wrong on the link shows as events, each once, in the order it happened.
TEST_F(TrafficOnFakePlatform, LinkEventsAreRecorded) {
  app.button("cmd_conn_0").click();
  EXPECT_EQ(lastEvent(TrafficEvent::Connected).text, "Connected: COM1 (/dev/ttyS0)");

  // The receiver stays silent to this one word, which gives NoReply during the Read.
  app.model.faults().silent_word = "WP_Aspect[";
  read();
  const TrafficLine& silent = lastEvent(TrafficEvent::NoReply);
  // 151 pauses of strictly more than 1 ms on the whole-millisecond clock.
  EXPECT_EQ(silent.text, "No reply to WP_Aspect[?]$<CR> after 302 ms");
  app.model.faults().silent_word.clear();

  app.model.faults().wrong_word = true;
  read();
  EXPECT_TRUE(lastEvent(TrafficEvent::OtherWord)
                  .text.starts_with("Reply for another word: sent WP_IdentifyTx[?]$<CR>, reply "));
  app.model.faults().wrong_word = false;

  // A port that streams instead of answering: the wait ends without a reply, and says why.
  app.model.faults().silent = true;
  for (std::uint32_t ms = 10; ms <= 300; ms += 10) app.port.inject(Bytes(1024, 'j'), ms);
  read();
  EXPECT_TRUE(lastEvent(TrafficEvent::Flood)
                  .text.starts_with("Flood: the port sends data without pause ("));
  app.model.faults().silent = false;

  // Disconnect, then connect again; hanging up is seen as PortLost, and with the port gone from
  // present the next connect gives PortError, with the message box answered Ok.
  app.button("cmd_conn_1").click();
  app.button("cmd_conn_0").click();
  app.port.hangUp();
  app.sched.advance(10);
  app.port.present.clear();
  app.msgbox.answers = {MsgAnswer::Ok};
  app.button("cmd_conn_0").click();
  EXPECT_TRUE(lastEvent(TrafficEvent::PortError).text.starts_with("Port error: COM1: "));

  using E = TrafficEvent;
  // Each event comes once, in order; each Read is bracketed by ReadStarted and ReadEnded, and the
  // Flood read records NoReply before Flood.
  EXPECT_EQ(events(), (std::vector<E>{E::Connected, E::ReadStarted, E::NoReply, E::ReadEnded,
                                      E::ReadStarted, E::OtherWord, E::ReadEnded, E::ReadStarted,
                                      E::NoReply, E::Flood, E::ReadEnded, E::Disconnected,
                                      E::Connected, E::PortLost, E::PortError}));
}

TEST(TrafficRecorder, AFailedWriteIsReportedOnceAndTheLogGoesOn) {
  TrafficLog log([] { return 0u; });
  int failures = 0;
  // failures counts calls of the callback given here, which reports a failed write.
  TrafficRecorder recorder(log, [&] { ++failures; });
  std::string file;
  bool fail = false;
  ASSERT_TRUE(recorder.start(
      [&](const std::string& t) {
        if (fail) return false;
        file += t;
        return true;
      },
      "# header\n"));
  log.sent(bytes("A"));
  // The header and each logged line go to the writer as soon as they are logged.
  EXPECT_EQ(file, "# header\n00:00:00.000\t+0 ms\tsent\tA\t41\n") << "written at once";
  fail = true;
  log.sent(bytes("B"));
  fail = false;
  log.sent(bytes("C"));
  // Only the first failed write is reported, and recording stops there, so "C" is never written,
  // yet the log still keeps all three lines; a start whose writer fails returns false.
  EXPECT_EQ(failures, 1);
  EXPECT_FALSE(recorder.recording());
  EXPECT_EQ(log.lines().size(), 3u);
  EXPECT_EQ(file.find("\tC\t"), std::string::npos) << "no file with holes";
  EXPECT_FALSE(recorder.start([](const std::string&) { return false; }, "# header\n"));
}

}  // namespace
}  // namespace qx
