#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "fake/fake_app.h"
#include "receiver_read_queries.h"

namespace qx {
namespace {

using fake::FakeApp;
using V = std::vector<std::string>;

constexpr std::uint64_t kTenMinutes = 10 * 60 * 1000;

// The window linked to COM1 on the fake platform, whose port can be pulled and put back.
class LinkReturnTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app.files.write("auto_off.txt", "Off\r\n60\r\n300\r\nEND\r\n");
    app.files.write("input_prefer.txt", "720p\r\n1080i\r\n1080p\r\nEND\r\n");
    app.files.write("output_reso.txt", "720p\r\n1080i\r\n1080p\r\n1366x768\r\nEND\r\n");
  }
  void start() {
    app.start();
    app.label("lab_title_zenk").click();
    app.takeLines();
  }
  // The device goes away (now, or at a time) and with it the open port.
  void unplug() {
    app.port.present.erase(1);
    app.port.hangUp();
  }
  void plugBackIn() { app.port.present.insert(1); }
  bool linkOpen() { return app.link().linkOpen(); }
  bool connectGreen() { return app.button("cmd_conn_0").backColor() == colors::kGreen; }
  fake::FakeLabel& notice() { return app.label("lab_link_notice"); }
  std::string announced() { return notice().visible() ? notice().text() : std::string(); }

  FakeApp app;
};

TEST_F(LinkReturnTest, APulledDeviceIsTakenBackWhenItReturnsAndNothingIsSent) {
  start();
  // Pulled in the middle of a Read: the Read fails and is not resumed later.
  app.sched.at(app.sched.now64() + 30, [this] { unplug(); });
  app.button("cmd_ctrl_read").click();
  EXPECT_EQ(app.label("lab_ctrl_reply").text(), "Read fail !");
  EXPECT_FALSE(linkOpen());
  EXPECT_EQ(app.button("cmd_conn_1").backColor(), colors::kRed);
  EXPECT_EQ(announced(), "COM1 went away. It is connected again when it comes back.");
  app.msgbox.shown.clear();

  app.sched.advance(20000);
  EXPECT_FALSE(linkOpen());
  const std::size_t looks = app.watch.looks.size();
  EXPECT_GE(looks, 39u);  // twice a second: one stat each
  EXPECT_LE(looks, 41u);

  app.takeLines();
  const std::size_t written = app.port.written.size();
  const int opens = app.port.opens;
  plugBackIn();
  app.sched.advance(500);
  EXPECT_TRUE(linkOpen());
  EXPECT_TRUE(connectGreen());
  EXPECT_EQ(app.button("cmd_conn_1").backColor(), colors::kLightGrey);
  EXPECT_EQ(announced(), "COM1 connected again.");
  EXPECT_EQ(app.port.opens, opens + 1);
  EXPECT_EQ(app.port.opened_port, 1);
  EXPECT_TRUE(app.msgbox.shown.empty()) << "no box on the way";

  // Nothing goes out by itself afterwards; the watch is over.
  app.sched.advance(60000);
  EXPECT_EQ(app.port.written.size(), written);
  EXPECT_TRUE(app.takeLines().empty());
  EXPECT_FALSE(app.watch.looking());

  app.button("cmd_ctrl_read").click();
  EXPECT_EQ(app.takeLines(), testing_support::kReadQueries);
  EXPECT_FALSE(app.label("lab_ctrl_reply").visible());
}

TEST_F(LinkReturnTest, DisconnectOrAnotherComPortEndsTheWatchAFailedConnectDoesNot) {
  struct Case {
    const char* what;
    std::function<void(FakeApp&)> act;
    bool watched_on;
  };
  const std::vector<Case> cases = {
      {"Disconnect", [](FakeApp& a) { a.button("cmd_conn_1").click(); }, false},
      {"another COM port", [](FakeApp& a) { a.combo("cbo_com").choose(1); }, false},
      {"another COM port and back",
       [](FakeApp& a) {
         a.combo("cbo_com").choose(1);
         a.combo("cbo_com").choose(0);
       },
       false},
      // Connect finds the device still away: the box as always, and the watch goes on.
      {"Connect", [](FakeApp& a) { a.button("cmd_conn_0").click(); }, true},
      {"the same COM port chosen again", [](FakeApp& a) { a.combo("cbo_com").choose(0); }, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FakeApp a;
    a.start();
    a.port.present.erase(1);
    a.port.hangUp();
    a.sched.advance(3000);
    c.act(a);
    EXPECT_EQ(a.watch.looking(), c.watched_on);
    const int opens = a.port.opens;
    a.port.present.insert(1);
    a.sched.advance(kTenMinutes);
    EXPECT_EQ(a.link().linkOpen(), c.watched_on);
    EXPECT_EQ(a.port.opens, c.watched_on ? opens + 1 : opens);
    EXPECT_EQ(a.label("lab_link_notice").visible(), c.watched_on);
  }
}

TEST_F(LinkReturnTest, ADeviceBackAfterTenMinutesIsLeftAlone) {
  start();
  unplug();
  app.sched.advance(kTenMinutes + 1000);
  EXPECT_FALSE(app.watch.looking());
  EXPECT_EQ(app.watch.looks.back().at_ms - app.watch.looks.front().at_ms, kTenMinutes - 500);
  EXPECT_EQ(announced(), "COM1 did not come back within 10 minutes. Press Connect to try again.");
  plugBackIn();
  app.sched.advance(60000);
  EXPECT_FALSE(linkOpen());
  // Connect takes it as always.
  app.button("cmd_conn_0").click();
  EXPECT_TRUE(linkOpen());
  EXPECT_FALSE(notice().visible());
}

TEST_F(LinkReturnTest, ASerialServerIsTriedAtGrowingIntervals) {
  app.port.names[1] = "rfc2217://127.0.0.1:4001";
  start();
  const std::uint64_t lost_at = app.sched.now64();
  unplug();
  app.sched.advance(kTenMinutes + 1000);
  std::vector<std::uint64_t> gaps;
  std::uint64_t before = lost_at;
  for (const auto& look : app.watch.looks) {
    EXPECT_EQ(look.device, "rfc2217://127.0.0.1:4001");
    gaps.push_back(look.at_ms - before);
    before = look.at_ms;
  }
  ASSERT_GE(gaps.size(), 8u);
  EXPECT_EQ(std::vector<std::uint64_t>(gaps.begin(), gaps.begin() + 6),
            (std::vector<std::uint64_t>{500, 1000, 2000, 4000, 4000, 4000}));
  // Within the first minute no gap passes 4 s, later none passes 15 s; the last look is at the
  // end of the ten minutes.
  for (std::size_t i = 0; i < app.watch.looks.size(); ++i) {
    const std::uint64_t away = app.watch.looks[i].at_ms - lost_at;
    EXPECT_LE(gaps[i], away <= 60000 ? 4000u : 15000u) << "look " << i;
  }
  EXPECT_EQ(app.watch.looks.back().at_ms - lost_at, kTenMinutes);
  EXPECT_LT(app.watch.looks.size(), 60u);
}

TEST_F(LinkReturnTest, ASerialServerBackWithinAMinuteIsTakenWithinFourSeconds) {
  app.port.names[1] = "tcp://127.0.0.1:4001";
  start();
  unplug();
  app.sched.advance(37000);
  plugBackIn();
  const std::uint64_t back = app.sched.now64();
  while (!linkOpen() && app.sched.now64() - back < 20000) app.sched.advance(10);
  EXPECT_TRUE(linkOpen());
  EXPECT_LE(app.sched.now64() - back, 4000u);
  EXPECT_EQ(announced(), "COM1 connected again.");
}

TEST_F(LinkReturnTest, APortThatFailsToOpenOnItsReturnIsTriedAgain) {
  start();
  unplug();
  // Back, but not yet usable (the system has not given the user its rights yet).
  app.port.denied.insert(1);
  plugBackIn();
  app.sched.advance(2000);
  EXPECT_FALSE(linkOpen());
  EXPECT_TRUE(app.msgbox.shown.empty());
  app.port.denied.erase(1);
  app.sched.advance(500);
  EXPECT_TRUE(linkOpen());
}

TEST_F(LinkReturnTest, AWaitingHandlerPutsTheReturnOffUntilItIsDone) {
  start();
  unplug();
  plugBackIn();
  // A handler's pause runs across the first looks: the port is taken only after it.
  app.sched.at(app.sched.now64() + 100, [this] { app.link().delay(1.5f); });
  app.sched.advance(1200);
  EXPECT_FALSE(linkOpen());
  app.sched.advance(1000);
  EXPECT_TRUE(linkOpen());
}

}  // namespace
}  // namespace qx
