// Not-waited settings and keys asked for while a waited transaction waits for its reply: held,
// then sent as soon as that transaction ends, in the order asked, never inside it.

#include <gtest/gtest.h>

#include <functional>

#include "receiver_test_support.h"

namespace qx {
namespace {

using fake::FakeApp;
using testing_support::answering;
using testing_support::ScriptedReceiver;
using V = std::vector<std::string>;

const std::map<std::string, std::string> kValues = {
    {"WP_Info[", "RX 1.02"}, {"WP_InfoTx[", "TX 2.10"}, {"WP_BaudrateTx[", "9600"}};

using Act = std::function<void(FakeApp&)>;

// Starts the app on a page, runs waited (a handler that waits for its reply) with meanwhile
// run 20 ms into the wait, and gives the lines written from then on.
V run(const char* title, const Act& waited, const Act& meanwhile, std::uint32_t latency = 40,
      FakeApp* keep = nullptr) {
  FakeApp local;
  FakeApp& app = keep ? *keep : local;
  app.files.write("auto_off.txt", "Off\r\n60\r\n120\r\nEND\r\n");
  app.start();
  app.label(title).click();
  ScriptedReceiver rx(app, answering(kValues), latency);
  app.sched.at(app.sched.now64() + 20, [&] { meanwhile(app); });
  waited(app);
  app.sched.advance(500);  // anything still to come
  return rx.lines();
}

TEST(HeldSends, NotWaitedSendsAskedForDuringAWaitFollowItInTheOrderAsked) {
  struct Case {
    const char* name;
    const char* title;  // the page of the waited transaction
    Act waited;
    Act meanwhile;
    V lines;
    std::uint32_t latency = 40;  // of every answer; past the transaction's wait: no reply
  };
  const Case cases[] = {
      {"receiver settings and a picture value while a confirmed setting waits",
       "lab_title_zenk",
       [](FakeApp& a) { a.combo("cbo_aspect").choose(1); },
       [](FakeApp& a) {
         a.combo("cbo_overscan_h").choose(7);
         a.combo("cbo_pic_bri").choose(40);
         a.combo("cbo_standby").choose(1);
         a.combo("cbo_overscan_v").choose(3);
       },
       {"WP_Aspect[16:9]$\r", "WP_OverscanH[7]$\r", "WP_PictureBri[40]$\r", "WP_AutoOff[60]$\r",
        "WP_OverscanV[3]$\r"}},
      {"ProjSW while Auto Display On waits",
       "lab_title_proj",
       [](FakeApp& a) { a.combo("cbo_auto_on").choose(1); },
       [](FakeApp& a) { a.combo("cbo_projsw").choose(3); },
       {"WP_AutoDispOn[Off]$\r", "WP_ProjSW[15]$\r"}},
      {"key pictures while System Reset waits; the letter keys stay dropped",
       "lab_title_zenk",
       [](FakeApp& a) { a.button("cmd_sys_rst").click(); },
       [](FakeApp& a) {
         a.label("lab_title_panel").click();
         a.button("cmd_btn_plus").click();
         a.window().pressKey('J', 0);
         a.button("cmd_btn_menu").click();
       },
       {"WP_SystemRst[Go]$\r", "WP_KeyPlus[]$\r", "WP_KeyMenu[]$\r"}},
      {"a setting that gets no reply still lets the held line go",
       "lab_title_zenk",
       [](FakeApp& a) { a.combo("cbo_hdcp_in").choose(2); },
       [](FakeApp& a) { a.combo("cbo_overscan_h").choose(1); },
       {"WP_HdcpInput[Auto]$\r", "WP_OverscanH[1]$\r"},
       1000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(run(c.title, c.waited, c.meanwhile, c.latency), c.lines);
  }
}

// The answer to a held line sent between two transactions of one handler is not taken for the
// reply of the second: Get still shows the right firmware and sends the right rate back.
TEST(HeldSends, TheAnswerToAHeldLineNeverFramesTheNextTransactionsReply) {
  FakeApp app;
  const V lines = run(
      "lab_title_zenk", [](FakeApp& a) { a.button("cmd_info").click(); },
      [](FakeApp& a) { a.combo("cbo_overscan_h").choose(12); }, 40, &app);
  EXPECT_EQ(lines, (V{"WP_Info[?]$\r", "WP_OverscanH[12]$\r", "WP_InfoTx[?]$\r",
                      "WP_BaudrateTx[?]$\r", "WP_BaudrateTx[9600]$\r"}));
  EXPECT_EQ(app.label("lab_fw_ver_rx").text(), "RX 1.02");
  EXPECT_EQ(app.label("lab_fw_ver_tx").text(), "TX 2.10");
  EXPECT_EQ(app.combo("cbo_baudrate").selectedText(), "9600");
  EXPECT_FALSE(app.label("lab_ctrl_reply").visible());
}

// A held line meant for a port that has been closed meanwhile is dropped with the port.
TEST(HeldSends, DisconnectDropsWhatIsHeld) {
  const V lines = run(
      "lab_title_zenk", [](FakeApp& a) { a.combo("cbo_aspect").choose(2); },
      [](FakeApp& a) {
        a.combo("cbo_overscan_h").choose(4);
        a.button("cmd_conn_1").click();
      });
  EXPECT_EQ(lines, (V{"WP_Aspect[16:10]$\r"}));
}

}  // namespace
}  // namespace qx
