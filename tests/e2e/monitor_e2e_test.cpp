// The traffic monitor against the simulator: Ctrl+T on the main window opens it, and a Read's
// queries and replies appear in it as they cross the real serial port.

#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include "app/traffic_monitor.h"
#include "e2e/e2e_support.h"
#include "platform/qt/qt_traffic_monitor.h"
#include "receiver_read_queries.h"

namespace qx::e2e {
namespace {

TEST(MonitorE2E, CtrlTOpensTheMonitorWhichListsTheLinesOfARead) {
  ProgramDir dir;
  SimProcess sim(dir.path());
  E2EApp app(dir.str());
  app.start();
  QtWindow& window = *app.toolkit.window();
  AppTrafficMonitor traffic(window, app.link(), app.services);
  window.show();
  QApplication::setActiveWindow(&window);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

  // Closed: the link reports nothing.
  app.widget<QPushButton>("cmd_info")->click();
  ASSERT_TRUE(pumpUntil([&] { return sim.lines().size() >= 4 && !app.link().awaitingReply(); }));
  EXPECT_EQ(traffic.log().total(), 0u);

  QTest::keyClick(&window, Qt::Key_T, Qt::ControlModifier);
  ASSERT_TRUE(traffic.monitor().isOpen());
  auto* view = traffic.monitor().window()->findChild<QTableView*>("traffic_lines");
  ASSERT_TRUE(view);
  EXPECT_TRUE(window.isVisible()) << "the main window stays as it is";

  const std::size_t before = sim.lines().size();
  app.widget<QPushButton>("cmd_ctrl_read")->click();
  QAbstractItemModel* m = view->model();
  ASSERT_TRUE(pumpUntil([&] { return m->rowCount() >= 36 && !app.main->state().reading; }));
  ASSERT_EQ(sim.lines().size(), before + 18);
  ASSERT_EQ(m->rowCount(), 36);
  for (int r = 0; r < 36; ++r) {
    const std::string query = testing_support::kReadQueries[static_cast<std::size_t>(r / 2)];
    const std::string word = query.substr(0, query.find('[') + 1);
    const QString text = m->index(r, TrafficModel::kText).data().toString();
    SCOPED_TRACE(text.toStdString());
    EXPECT_EQ(m->index(r, TrafficModel::kDirection).data().toString(),
              r % 2 == 0 ? "sent" : "received");
    if (r % 2 == 0) {
      EXPECT_EQ(text.toStdString(), query.substr(0, query.size() - 1) + "<CR>");
    } else {
      EXPECT_TRUE(text.startsWith(QString::fromStdString(word)));
      EXPECT_TRUE(text.endsWith("]$<CR>"));
    }
    EXPECT_FALSE(m->index(r, TrafficModel::kHex).data().toString().isEmpty());
    EXPECT_FALSE(m->index(r, TrafficModel::kTime).data().toString().isEmpty());
  }
  traffic.monitor().close();
  EXPECT_FALSE(traffic.monitor().isOpen());
}

}  // namespace
}  // namespace qx::e2e
