// The traffic monitor against the simulator: the link is recorded from the start whether or not
// the monitor is open, received lines carry the time the real serial port delivered them, and
// what went wrong shows as event rows.

#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <algorithm>

#include "app/traffic_monitor.h"
#include "e2e/e2e_support.h"
#include "platform/qt/qt_traffic_monitor.h"
#include "receiver_read_queries.h"

namespace qx::e2e {
namespace {

constexpr std::uint32_t kLatencyMs = 40;

class MonitorE2E : public ::testing::Test {
 protected:
  explicit MonitorE2E(std::vector<std::string> sim_args = {})
      : sim(dir.path(), withLatency(std::move(sim_args))), app(dir.str()) {}
  static std::vector<std::string> withLatency(std::vector<std::string> args) {
    args.insert(args.end(), {"--latency", std::to_string(kLatencyMs)});
    return args;
  }
  void SetUp() override {
    app.start();
    traffic = std::make_unique<AppTrafficMonitor>(*app.toolkit.window(), app.link(), app.services);
    window().show();
    QApplication::setActiveWindow(&window());
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window()));
  }
  QtWindow& window() { return *app.toolkit.window(); }
  void read() {
    app.widget<QPushButton>("cmd_ctrl_read")->click();
    ASSERT_TRUE(pumpUntil([&] { return !app.main->state().reading; }));
  }
  // Ctrl+T on the main window, and the monitor's list.
  QAbstractItemModel* openMonitor() {
    QTest::keyClick(&window(), Qt::Key_T, Qt::ControlModifier);
    EXPECT_TRUE(traffic->monitor().isOpen());
    auto* view = traffic->monitor().window()->findChild<QTableView*>("traffic_lines");
    return view ? view->model() : nullptr;
  }
  static std::string at(QAbstractItemModel* m, int row, int column) {
    return m->index(row, column).data().toString().toStdString();
  }

  ProgramDir dir;
  SimProcess sim;
  E2EApp app;
  std::unique_ptr<AppTrafficMonitor> traffic;
};

// A full Read: each query and its reply, between the Read's start and end; each reply stamped
// when the port delivered it, the simulator's latency after its query, not at the link's
// 100 ms receive step (which would put the median about 50 ms later).
TEST_F(MonitorE2E, ReadRowsCarryTheTimesTheRepliesArrived) {
  read();
  QAbstractItemModel* m = openMonitor();
  ASSERT_TRUE(m);
  ASSERT_TRUE(pumpUntil([&] { return m->rowCount() >= 38; }));
  ASSERT_EQ(m->rowCount(), 38);
  EXPECT_EQ(at(m, 0, TrafficModel::kText), "Receiver Read started");
  EXPECT_EQ(at(m, 37, TrafficModel::kText), "Receiver Read ended");
  std::vector<std::uint32_t> since;
  for (int r = 1; r <= 36; ++r) {
    const std::string query = testing_support::kReadQueries[static_cast<std::size_t>((r - 1) / 2)];
    const std::string text = at(m, r, TrafficModel::kText);
    SCOPED_TRACE(text);
    const bool sent = r % 2 == 1;
    EXPECT_EQ(at(m, r, TrafficModel::kDirection), sent ? "sent" : "received");
    if (sent) {
      EXPECT_EQ(text, query.substr(0, query.size() - 1) + "<CR>");
      continue;
    }
    EXPECT_TRUE(text.starts_with(query.substr(0, query.find('[') + 1)));
    EXPECT_TRUE(text.ends_with("]$<CR>"));
    const TrafficLine& line = traffic->log().lines()[static_cast<std::size_t>(r)];
    // Never before the simulator answered (a few ms of slack: the two processes read
    // different clocks).
    EXPECT_GE(line.since_ms + 5, kLatencyMs);
    since.push_back(line.since_ms);
  }
  std::sort(since.begin(), since.end());
  EXPECT_LE(since[since.size() / 2], kLatencyMs + 10)
      << "stamped on arrival; slowest " << since.back() << " ms";
}

class SilentAspectE2E : public MonitorE2E {
 protected:
  SilentAspectE2E() : MonitorE2E({"--silent-word", "Aspect"}) {}
};

// The monitor opened after a failed Read shows the Read as it went, recorded while it was
// closed: its start, the query that got no reply, an event saying so, and its end.
TEST_F(SilentAspectE2E, OpenedAfterAFailedReadShowsWhatHappenedBefore) {
  read();
  EXPECT_EQ(traffic->monitor().window(), nullptr) << "never opened";
  QAbstractItemModel* m = openMonitor();
  ASSERT_TRUE(m);
  std::vector<std::string> rows;
  for (int r = 0; r < m->rowCount(); ++r)
    rows.push_back(at(m, r, TrafficModel::kDirection) + ": " + at(m, r, TrafficModel::kText));
  ASSERT_EQ(rows.size(), 6u);
  EXPECT_EQ(rows[0], "event: Receiver Read started");
  EXPECT_EQ(rows[1], "sent: WP_IdentifyTx[?]$<CR>");
  EXPECT_EQ(rows[2], "received: WP_IdentifyTx[TX]$<CR>");
  EXPECT_EQ(rows[3], "sent: WP_Aspect[?]$<CR>");
  EXPECT_TRUE(rows[4].starts_with("event: No reply to WP_Aspect[?]$<CR> after ")) << rows[4];
  EXPECT_EQ(rows[5], "event: Receiver Read ended");
  // The wait was the link's whole reply wait, well past the simulator's latency.
  EXPECT_GT(traffic->log().lines()[4].since_ms, 150u);
}

}  // namespace
}  // namespace qx::e2e
