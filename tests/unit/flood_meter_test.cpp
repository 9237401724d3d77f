/*
 * Tests FloodMeter and BoundedText. FloodMeter counts the bytes arriving after start() and reports
 * a flood once more than kReplyBound have come. BoundedText keeps a fixed number of leading bytes
 * and counts the rest.
 */
#include "link/flood_meter.h"

#include <gtest/gtest.h>

namespace qx {
namespace {

TEST(FloodMeter, MoreThanAReplyHoldsIsAFloodWithItsCountAndTime) {
  FloodMeter m;
  // The span crosses the 32-bit wrap: (4294967296 − 4294967000) + 104 = 296 + 104 = 400 ms.
  m.start(4294967000u);  // the clock wraps during the count
  m.add(kReplyBound, 4294967100u);
  EXPECT_FALSE(m.flooded()) << "a reply's worth is no flood";
  m.add(0, 200);  // nothing came: the time of the last byte stays
  m.add(1, 104);
  EXPECT_TRUE(m.flooded());
  EXPECT_EQ(m.bytes(), kReplyBound + 1);
  EXPECT_EQ(m.spanMs(), 400u);
  EXPECT_EQ(m.reason(),
            "the port sends data without pause (4097 bytes in 400 ms): not a "
            "receiver, or the wrong port");
  // A zero span is reported as 1 ms.
  EXPECT_EQ(FloodReason(70000, 0),
            "the port sends data without pause (70000 bytes in 1 ms): not "
            "a receiver, or the wrong port");
  m.start(5);
  EXPECT_EQ(m.bytes(), 0u);
  EXPECT_FALSE(m.flooded());
}

TEST(BoundedText, KeepsTheFirstBytesAndCountsTheRest) {
  BoundedText t(4);
  t.append("ab");
  t.append("cdef");
  t.append("g");
  EXPECT_EQ(t.kept(), "abcd");
  // The dropped 3 are "ef" and "g".
  EXPECT_EQ(t.dropped(), 3u);
  t.clear();
  EXPECT_TRUE(t.empty());
  t.append("");
  EXPECT_TRUE(t.empty());
}

}  // namespace
}  // namespace qx
