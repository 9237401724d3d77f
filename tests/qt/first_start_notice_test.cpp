// The first start on a computer with one USB serial adapter and no COM port assigned: the window
// proposes the adapter for COM1 in a notice of its own, which stores the link when accepted.

#include <gtest/gtest.h>

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "app/ports_feature.h"
#include "fake/fake_platform.h"
#include "fake/fake_system_files.h"
#include "fake_window_services.h"
#include "platform/form.h"
#include "platform/qt/qt_toolkit.h"
#include "shell/layout_table.h"
#include "shell/main_form.h"

namespace qx {
namespace {

const std::string kUserDir = "/home/u/.local/state/qx-zenk-rx";
const std::string kAdapter = "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A10K3X-if00-port0";

// Deriving from FakeWindowServices builds the fake scheduler, port, dialogs and Services before
// the members below, so `form`, `main` and `ports` can take them in the constructor body.
class FirstStartNoticeTest : public ::testing::Test, protected test::FakeWindowServices {
 protected:
  // The fake system tree is filled before AppPorts is built. The proposal is made only after the
  // window is exposed, and the 50 ms wait lets the notice appear before any test looks for it.
  FirstStartNoticeTest() {
    // An FTDI adapter as sysfs and udev show it, and a per-user folder with no COM link yet.
    const std::string hw = "/sys/devices/pci0/usb1/1-2/1-2:1.0/ttyUSB0/tty/ttyUSB0";
    system.dir(hw);
    system.link("/sys/class/tty/ttyUSB0",
                "../../devices/pci0/usb1/1-2/1-2:1.0/ttyUSB0/tty/ttyUSB0");
    // The vendor, product and name files sit in the USB device folder 1-2, above the tty node.
    system.link(hw + "/device", "../..");
    system.device("/dev/ttyUSB0");
    system.file("/sys/devices/pci0/usb1/1-2/idVendor", "0403");
    system.file("/sys/devices/pci0/usb1/1-2/idProduct", "6001");
    system.file("/sys/devices/pci0/usb1/1-2/manufacturer", "FTDI");
    system.file("/sys/devices/pci0/usb1/1-2/product", "FT232R USB UART");
    // The by-id name is a link to the tty node, and that name is what the accepted notice stores
    // as COM1.
    system.link(kAdapter, "../../ttyUSB0");
    system.dir(kUserDir);
    form = std::make_unique<Form>(toolkit, MainLayout(), QX_DATA_DIR);
    main = std::make_unique<MainForm>(*form, services);
    ports = std::make_unique<AppPorts>(
        *toolkit.window(), main->connection(), services, system, [] { return std::string(); },
        kUserDir, "/opt/qx-zenk-rx");
    main->load();
    toolkit.window()->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(toolkit.window()));
    ports->proposeAfterShow();
    QTest::qWait(50);
  }
  // Reset in this order, these objects go before the toolkit and the base services they were built
  // on are destroyed.
  ~FirstStartNoticeTest() override {
    ports.reset();
    main.reset();
    form.reset();
  }
  // Looks up a descendant of the main window by object name, and returns nullptr when there is
  // none.
  template <class W>
  W* find(const char* key) {
    return toolkit.window()->findChild<W*>(QLatin1String(key));
  }

  fake::FakeSystemFiles system;
  QtToolkit toolkit{QX_DATA_DIR};
  std::unique_ptr<Form> form;
  std::unique_ptr<MainForm> main;
  std::unique_ptr<AppPorts> ports;
};

TEST_F(FirstStartNoticeTest, AcceptedItLinksCom1ToTheAdapterAndGoes) {
  auto* notice = find<QFrame>("fra_port_notice");
  ASSERT_NE(notice, nullptr);
  EXPECT_TRUE(notice->isVisible());
  EXPECT_TRUE(toolkit.window()->rect().contains(notice->geometry())) << "inside the window";
  const auto* label = notice->findChild<QLabel*>();
  ASSERT_NE(label, nullptr);
  // Only the start and the end of the text are checked, so the adapter description between them
  // may vary.
  EXPECT_TRUE(label->text().startsWith(QStringLiteral("USB serial adapter found: ttyUSB0, ")))
      << label->text().toStdString();
  EXPECT_TRUE(label->text().endsWith(QStringLiteral(". Use it as COM1?")));
  auto* use = find<QPushButton>("cmd_notice_use");
  ASSERT_NE(use, nullptr);
  // Focus on the accept button means a single Space press stands for accepting.
  EXPECT_EQ(QApplication::focusWidget(), use) << "one key press accepts";
  QTest::keyClick(use, Qt::Key_Space);
  // The stored COM1 link holds the by-id path, not /dev/ttyUSB0.
  EXPECT_EQ(system.readLink(kUserDir + "/COM1"), kAdapter);
  EXPECT_FALSE(notice->isVisible());
}

TEST_F(FirstStartNoticeTest, NotNowStoresNothing) {
  auto* later = find<QPushButton>("cmd_notice_dismiss");
  ASSERT_NE(later, nullptr);
  later->click();
  // An empty optional from readLink means no COM1 link was written.
  EXPECT_FALSE(system.readLink(kUserDir + "/COM1").has_value());
  EXPECT_FALSE(find<QFrame>("fra_port_notice")->isVisible());
}

}  // namespace
}  // namespace qx
