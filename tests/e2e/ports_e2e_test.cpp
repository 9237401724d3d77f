// The Ports dialog in the real window: a device path typed into the field named COM2 and OK
// make the COM2 link, the window connects through it and reads the receiver, and qx-zenk-ctl
// --port COM2 reaches the same receiver; a serial server's address tested from the COM3 row.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "ctl/ctl_process.h"
#include "e2e/e2e_support.h"
#include "platform/qt/qt_ports_dialog.h"
#include "platform/qt/qt_system_files.h"
#include "receiver_read_queries.h"
#include "serial_server.h"
#include "shell/state_file.h"

namespace qx::e2e {
namespace {

using testsupport::SerialServer;
using V = std::vector<std::string>;

// The window on a program directory without links, started on the receiver page with COM9
// chosen, and its Ports dialog.
struct WindowWithPorts {
  explicit WindowWithPorts(ProgramDir& dir) : app(dir.str()) {
    writeFile(dir.path() / kStateFileName, "9\r\n0\r\n0\r\n\"\"\r\n1\r\n");
    boxes.answerEvery(QMessageBox::Ok);  // COM9 may lead nowhere on this computer
    app.start();
    dialog = std::make_unique<QtPortsDialog>(
        QtPortsDialog::Env{files, dir.str(), dir.str(), app.clock, app.pump,
                           [&dir] { return std::make_unique<QtSerialPort>(dir.str()); },
                           [this] { return app.port.openName(); }},
        app.toolkit.window());
  }
  QComboBox* field(const char* name) { return dialog->findChild<QComboBox*>(name); }
  QPushButton* button(const QString& accessible_name) {
    for (auto* b : dialog->findChildren<QPushButton*>())
      if (b->accessibleName() == accessible_name) return b;
    return nullptr;
  }
  // Runs the dialog; act does what a user does while it is up.
  bool run(std::function<void()> act) {
    QTimer::singleShot(50, dialog.get(), std::move(act));
    return dialog->run();
  }
  void typeInto(const char* name, const std::string& text) {
    QComboBox* f = field(name);
    f->setFocus();
    f->lineEdit()->selectAll();
    QTest::keyClicks(f->lineEdit(), QString::fromStdString(text));
  }
  void connectTo(int com) {
    app.form->combo("cbo_com").setSelectedIndex(com - 1);
    app.widget<QPushButton>("cmd_conn_0")->click();
  }

  E2EApp app;
  BoxAnswerer boxes;
  QtSystemFiles files;
  std::unique_ptr<QtPortsDialog> dialog;
};

void readFillsThePage(WindowWithPorts& w, testsupport::SimProcess& sim) {
  w.app.widget<QPushButton>("cmd_ctrl_read")->click();
  ASSERT_TRUE(pumpUntil(
      [&] { return sim.lines().size() >= testing_support::kReadQueries.size() && Idle(w.app); }));
  EXPECT_EQ(sim.lines(),
            V(testing_support::kReadQueries.begin(), testing_support::kReadQueries.end()));
  EXPECT_EQ(w.app.form->combo("cbo_aspect").selectedIndex(), 2);
  EXPECT_FALSE(w.app.form->label("lab_ctrl_reply").visible());
}

TEST(PortsE2E, ADevicePathTypedForCom2IsLinkedUsedByTheWindowAndByTheCommandLine) {
  ProgramDir dir;
  testsupport::SimProcess sim(dir.path() / "rx.hex", {"--set", "Aspect=16:10"});
  ASSERT_FALSE(sim.device().empty());
  WindowWithPorts w(dir);
  ASSERT_NE(w.field("COM2"), nullptr);
  ASSERT_NE(w.button("OK"), nullptr);

  // Cancel writes nothing.
  EXPECT_FALSE(w.run([&] {
    w.typeInto("COM2", sim.device());
    w.button("Cancel")->click();
  }));
  EXPECT_FALSE(fs::is_symlink(dir.path() / "COM2"));

  EXPECT_TRUE(w.run([&] {
    w.typeInto("COM2", sim.device());
    w.button("OK")->click();
  }));
  ASSERT_TRUE(fs::is_symlink(dir.path() / "COM2"));
  EXPECT_EQ(fs::read_symlink(dir.path() / "COM2").string(), sim.device());

  w.connectTo(2);
  ASSERT_TRUE(w.app.link().linkOpen());
  EXPECT_EQ(w.app.form->button("cmd_conn_0").backColor(), colors::kGreen);
  readFillsThePage(w, sim);

  // The Test keeps off the port the window's link has open.
  const std::size_t lines = sim.lines().size();
  std::string result;
  EXPECT_FALSE(w.run([&] {
    w.button("Test COM2")->click();
    result = w.dialog->findChild<QLabel*>("result_COM2")->text().toStdString();
    w.button("Cancel")->click();
  }));
  EXPECT_EQ(result.rfind("Not tested: this window's link has it open", 0), 0u) << result;
  pumpFor(300);
  EXPECT_EQ(sim.lines().size(), lines);

  // The command line finds the same receiver under the same name (a copy of the tool in the
  // program directory, whose links it reads). The window lets the port go first.
  w.app.widget<QPushButton>("cmd_conn_1")->click();
  const fs::path ctl = dir.path() / "qx-zenk-ctl";
  fs::copy_file(QX_CTL_PATH, ctl);
  const auto info =
      ctltest::CtlStarted(dir.path(), {"--port", "COM2", "info"}, {}, "ctl", ctl.string()).finish();
  EXPECT_EQ(info.exit, 0) << info.err;
  const std::string firmware = w.app.form->label("lab_fw_ver_rx").text();
  ASSERT_FALSE(firmware.empty());
  EXPECT_NE(info.out.find("Receiver firmware: " + firmware), std::string::npos) << info.out;
}

TEST(PortsE2E, TestShowsTheFirmwareOfAReceiverBehindASerialServerAndTheWindowUsesIt) {
  if (const auto why = SerialServer::missing(SerialServer::Kind::Ser2netRfc2217))
    GTEST_SKIP() << *why;
  ProgramDir dir;
  testsupport::SimProcess sim(dir.path() / "rx.hex", {"--set", "Aspect=16:10"});
  SerialServer server(SerialServer::Kind::Ser2netRfc2217, sim.device(), dir.path());
  ASSERT_TRUE(server.ready()) << server.log();
  WindowWithPorts w(dir);

  std::string result;
  EXPECT_TRUE(w.run([&] {
    w.typeInto("COM3", server.url());
    w.button("Test COM3")->click();  // the Test waits for its answers inside the click
    result = w.dialog->findChild<QLabel*>("result_COM3")->text().toStdString();
    w.button("OK")->click();
  }));
  EXPECT_EQ(result.rfind("Receiver firmware ", 0), 0u) << result;
  EXPECT_EQ(fs::read_symlink(dir.path() / "COM3").string(), server.url());
  // The Test sent queries only.
  for (const std::string& line : sim.lines()) EXPECT_NE(line.find("?]$"), std::string::npos);

  const std::size_t before = sim.lines().size();
  w.connectTo(3);
  ASSERT_TRUE(w.app.link().linkOpen());
  w.app.widget<QPushButton>("cmd_ctrl_read")->click();
  ASSERT_TRUE(pumpUntil([&] {
    return sim.lines().size() >= before + testing_support::kReadQueries.size() && Idle(w.app);
  }));
  EXPECT_EQ(w.app.form->combo("cbo_aspect").selectedIndex(), 2);
}

}  // namespace
}  // namespace qx::e2e
