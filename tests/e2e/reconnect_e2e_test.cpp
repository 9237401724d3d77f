// The window taking its link back after the port went away: a simulator stopped and started
// again at the same linked path, ser2net stopped and started again on the same TCP port.

#include <gtest/gtest.h>

#include <QAccessible>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <memory>
#include <sstream>

#include "e2e/e2e_support.h"
#include "receiver_read_queries.h"
#include "serial_server.h"
#include "shell/state_file.h"

namespace qx::e2e {
namespace {

using testsupport::SerialServer;
using V = std::vector<std::string>;

// The notice that says what became of the link, as a screen reader finds it: an alert, shown,
// with its words.
std::string announced(E2EApp& app) {
  auto* label = app.widget<QLabel>("lab_link_notice");
  if (!label || label->isHidden()) return {};
  QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(label);
  if (!iface || iface->role() != QAccessible::Notification) return "(not an alert)";
  return iface->text(QAccessible::Name).toStdString();
}

bool connectGreen(E2EApp& app) {
  return app.form->button("cmd_conn_0").backColor() == colors::kGreen;
}

// A Read on the receiver page runs whole against the simulator recording in record.
void readWorks(E2EApp& app, const fs::path& record) {
  writeFile(record, {});
  app.widget<QPushButton>("cmd_ctrl_read")->click();
  ASSERT_TRUE(pumpUntil([&] {
    return testsupport::RecordedLines(record).size() >= testing_support::kReadQueries.size() &&
           Idle(app);
  }));
  EXPECT_EQ(testsupport::RecordedLines(record), testing_support::kReadQueries);
  EXPECT_FALSE(app.form->label("lab_ctrl_reply").visible());
}

// COM2 links to the path where the simulator places its own link to its pseudo-terminal; the
// tool starts on COM2 and the receiver page.
struct SimAtALinkedPath {
  SimAtALinkedPath() {
    fs::create_symlink(dir.path() / "sim-tty", dir.path() / "COM2");
    writeFile(dir.path() / kStateFileName, "2\r\n0\r\n0\r\n\"\"\r\n1\r\n");
    startSim();
  }
  void startSim() {
    sim = std::make_unique<testsupport::SimProcess>(
        dir.path() / "rx.hex",
        std::vector<std::string>{"--link", (dir.path() / "sim-tty").string()});
  }
  ProgramDir dir;
  std::unique_ptr<testsupport::SimProcess> sim;
};

TEST(ReconnectE2E, ASimulatorBackAtTheSameLinkedPathIsTakenBackSendingNothing) {
  SimAtALinkedPath rx;
  E2EApp app(rx.dir.str());
  app.start();
  ASSERT_TRUE(app.link().linkOpen());

  rx.sim->stop();  // its pseudo-terminal and its link go
  ASSERT_TRUE(pumpUntil([&] { return !app.link().linkOpen(); }));
  EXPECT_EQ(app.form->button("cmd_conn_1").backColor(), colors::kRed);
  EXPECT_EQ(announced(app), "COM2 went away. It is connected again when it comes back.");
  pumpFor(1500);
  EXPECT_FALSE(app.link().linkOpen());

  writeFile(rx.dir.path() / "rx.hex", {});
  rx.startSim();
  ASSERT_FALSE(rx.sim->device().empty());
  QElapsedTimer back;
  back.start();
  // The return is taken within 3 s of the device's return.
  ASSERT_TRUE(pumpUntil([&] { return app.link().linkOpen(); }, 3000));
  EXPECT_LE(back.elapsed(), 3000);
  EXPECT_TRUE(connectGreen(app));
  EXPECT_EQ(app.form->button("cmd_conn_1").backColor(), colors::kLightGrey);
  EXPECT_EQ(announced(app), "COM2 connected again.");
  pumpFor(500);
  EXPECT_TRUE(rx.sim->lines().empty()) << "nothing is sent on reopening";

  readWorks(app, rx.dir.path() / "rx.hex");
}

TEST(ReconnectE2E, DisconnectWhileTheDeviceIsAwayEndsTheWatch) {
  SimAtALinkedPath rx;
  E2EApp app(rx.dir.str());
  app.start();
  ASSERT_TRUE(app.link().linkOpen());
  rx.sim->stop();
  ASSERT_TRUE(pumpUntil([&] { return !app.link().linkOpen(); }));
  app.widget<QPushButton>("cmd_conn_1")->click();
  EXPECT_EQ(announced(app), "");

  rx.startSim();
  pumpFor(2500);
  EXPECT_FALSE(app.link().linkOpen());
  EXPECT_EQ(app.form->button("cmd_conn_1").backColor(), colors::kRed);
  // Connect takes it as always.
  app.widget<QPushButton>("cmd_conn_0")->click();
  EXPECT_TRUE(app.link().linkOpen());
}

TEST(ReconnectE2E, ASerialServerStartedAgainIsTakenBack) {
  if (const auto why = SerialServer::missing(SerialServer::Kind::Ser2netRfc2217))
    GTEST_SKIP() << *why;
  ProgramDir dir;
  testsupport::SimProcess sim(dir.path() / "rx.hex", {});
  auto server =
      std::make_unique<SerialServer>(SerialServer::Kind::Ser2netRfc2217, sim.device(), dir.path());
  ASSERT_TRUE(server->ready()) << server->log();
  const int port = server->port();
  fs::create_symlink(server->url(), dir.path() / "COM1");
  writeFile(dir.path() / kStateFileName, "1\r\n0\r\n0\r\n\"\"\r\n1\r\n");
  E2EApp app(dir.str());
  app.start();
  ASSERT_TRUE(app.link().linkOpen());

  server->stop();
  ASSERT_TRUE(pumpUntil([&] { return !app.link().linkOpen(); }));
  EXPECT_EQ(announced(app), "COM1 went away. It is connected again when it comes back.");
  pumpFor(2000);  // refused meanwhile
  EXPECT_FALSE(app.link().linkOpen());

  writeFile(dir.path() / "rx.hex", {});
  server = std::make_unique<SerialServer>(SerialServer::Kind::Ser2netRfc2217, sim.device(),
                                          dir.path(), false, std::nullopt, port);
  ASSERT_TRUE(server->ready()) << server->log();
  // Looked for 0.5, 1, 2 and 4 s apart, then every 4 s in the first minute: back within 4 s.
  ASSERT_TRUE(pumpUntil([&] { return app.link().linkOpen(); }, 6000));
  EXPECT_TRUE(connectGreen(app));
  EXPECT_EQ(announced(app), "COM1 connected again.");
  pumpFor(500);
  EXPECT_TRUE(sim.lines().empty()) << "nothing is sent on reopening";

  readWorks(app, dir.path() / "rx.hex");
}

}  // namespace
}  // namespace qx::e2e
