// The traffic monitor's record of the link: lines as sent and received, bounded, visible.

#include "platform/traffic_log.h"

#include <gtest/gtest.h>

#include "receiver_read_queries.h"
#include "receiver_test_support.h"

namespace qx {
namespace {

using fake::FakeApp;
using testing_support::bytes;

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
  EXPECT_EQ(TimeOfDayText(((14 * 60 + 3) * 60 + 7) * 1000 + 42), "14:03:07.042");
  EXPECT_EQ(TimeOfDayText(24u * 3600 * 1000 + 5), "00:00:00.005") << "the next day";
  EXPECT_EQ(TrafficLineText({1, 1000, TrafficDirection::Received, bytes("X]$\r")}),
            "00:00:01.000\treceived\tX]$<CR>\t58 5D 24 0D");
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

// Attached to the link of the whole tool, the log holds a Read's 18 queries and 18 replies in
// order; detached, the link reports nothing.
TEST(TrafficLog, ReadOnTheFakePlatformGivesEachQueryAndItsReply) {
  FakeApp app;
  app.start();
  app.label("lab_title_zenk").click();
  TrafficLog log([&] { return app.sched.nowMs(); });
  app.link().setTrafficObserver(&log);
  app.button("cmd_ctrl_read").click();
  app.sched.advance(200);
  ASSERT_EQ(log.lines().size(), 36u);
  for (std::size_t i = 0; i < 36; ++i) {
    const TrafficLine& l = log.lines()[i];
    const std::string text(l.bytes.begin(), l.bytes.end());
    SCOPED_TRACE(text);
    const std::string& query = testing_support::kReadQueries[i / 2];
    if (i % 2 == 0) {
      EXPECT_EQ(l.direction, TrafficDirection::Sent);
      EXPECT_EQ(text, query);
    } else {
      EXPECT_EQ(l.direction, TrafficDirection::Received);
      EXPECT_EQ(text.substr(0, text.find('[') + 1), query.substr(0, query.find('[') + 1));
      EXPECT_TRUE(text.ends_with("]$\r"));
    }
    if (i > 0) {
      EXPECT_GE(l.time_ms, log.lines()[i - 1].time_ms);
    }
  }

  app.link().setTrafficObserver(nullptr);
  app.button("cmd_info").click();
  app.sched.advance(200);
  EXPECT_EQ(log.total(), 36u);
}

}  // namespace
}  // namespace qx
