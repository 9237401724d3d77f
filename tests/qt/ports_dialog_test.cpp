// The Ports dialog on a small screen: the offscreen platform's screen is 800 x 600, narrower than
// the rows want with a long device name, so the rows scroll and the buttons stay on the screen.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QScreen>
#include <QScrollArea>
#include <QTimer>

#include "fake/fake_platform.h"
#include "fake/fake_system_files.h"
#include "platform/qt/qt_ports_dialog.h"

namespace qx {
namespace {

// The fake files hold a per-user directory, a program directory and one adapter whose by-id name
// is long enough to make the rows wider than the offscreen screen.
TEST(PortsDialogTest, ASmallScreenScrollsTheRowsAndKeepsTheButtonsOnIt) {
  fake::FakeSystemFiles files;
  files.dir("/home/u/.local/share/qx-zenk-rx");
  files.dir("/opt/qx");
  const std::string adapter =
      "/dev/serial/by-id/usb-Example_Serial_Adapter_with_a_long_name_0123456789ABCDEF-if00-port0";
  files.device(adapter);
  // COM1 in the per-user directory links to that adapter, so the dialog has a row naming the long
  // device.
  files.link("/home/u/.local/share/qx-zenk-rx/COM1", adapter);
  // One fake scheduler serves as both scheduling arguments of the dialog.
  fake::Scheduler scheduler;
  QtPortsDialog dialog({files, "/home/u/.local/share/qx-zenk-rx", "/opt/qx", scheduler, scheduler,
                        [] { return std::unique_ptr<SerialPort>(); }, [] { return std::string(); }},
                       nullptr);
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  QRect shown;
  bool buttons_inside = false;
  bool rows_scroll = false;
  // The zero-delay timer fires only after run() has entered the dialog's event loop, so the
  // geometry read here is that of the dialog as shown; reject() then makes run() return false.
  QTimer::singleShot(0, &dialog, [&] {
    shown = dialog.frameGeometry();
    const auto* box = dialog.findChild<QDialogButtonBox*>();
    // A button is inside when intersecting its global rectangle with the screen leaves that
    // rectangle unchanged.
    for (const QAbstractButton* b : box->buttons())
      buttons_inside = QRect(b->mapToGlobal(QPoint(0, 0)), b->size()).intersected(screen) ==
                       QRect(b->mapToGlobal(QPoint(0, 0)), b->size());
    const auto* scroll = dialog.findChild<QScrollArea*>();
    // The rows scroll when the widget inside the scroll area is wider than its viewport; with no
    // scroll area rows_scroll stays false.
    rows_scroll = scroll && scroll->widget()->width() > scroll->viewport()->width();
    dialog.reject();
  });
  EXPECT_FALSE(dialog.run());
  EXPECT_LE(shown.width(), screen.width()) << "the dialog is wider than the screen";
  EXPECT_LE(shown.height(), screen.height());
  EXPECT_TRUE(buttons_inside) << "OK and Cancel are on the screen";
  EXPECT_TRUE(rows_scroll) << "the rows are wider than the screen here and scroll";
}

}  // namespace
}  // namespace qx
