#pragma once
// The window's side of COM port assignment: the Ports dialog (built when first opened, never at
// start-up), the device each COM port leads to told with the COM list, the typographic caption
// of the Ports button, and on a first start with exactly one USB serial adapter and no COM port
// assigned, a notice inside the window that proposes the adapter for COM1.

#include <QAccessible>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <functional>
#include <memory>
#include <string>

#include "platform/qt/qt_ports_dialog.h"
#include "platform/qt/qt_serial_port.h"
#include "platform/qt/qt_toolkit.h"
#include "platform/services.h"
#include "ports/com_ports.h"
#include "ports/serial_devices.h"
#include "shell/connection_panel.h"

namespace qx {

class AppPorts {
 public:
  // files: the system's files, where serial devices are detected and the COMn links written;
  // window_port: the device or address the window's link has open (empty while closed).
  AppPorts(QtWindow& window, ConnectionPanel& panel, Services& sv, SystemFiles& files,
           std::function<std::string()> window_port, std::string user_dir, std::string program_dir)
      : window_(window),
        panel_(panel),
        sv_(sv),
        files_(files),
        window_port_(std::move(window_port)),
        user_dir_(std::move(user_dir)),
        program_dir_(std::move(program_dir)),
        link_dirs_(ComLinkDirs(user_dir_, program_dir_)) {
    panel.setPortDescriber([this](int n) { return ports().row(n).short_name; });
    // From the event loop, not inside the click or shortcut: the dialog runs a loop of its own,
    // and a screen reader's press action waits for the click to return.
    panel.onOpenPorts([this] { QTimer::singleShot(0, &window_, [this] { open(); }); });
    // The layout table holds single-byte texts; the button shows the ellipsis character.
    if (auto* b = window.findChild<QPushButton*>(QStringLiteral("cmd_ports"))) {
      b->setText(QStringLiteral("Ports\u2026"));
      b->setAccessibleName(QStringLiteral("Ports\u2026"));
    }
  }
  AppPorts(const AppPorts&) = delete;
  AppPorts& operator=(const AppPorts&) = delete;

  // After the window is shown: the first-start proposal, when it applies.
  void proposeAfterShow() {
    QTimer::singleShot(0, &window_, [this] { propose(); });
  }

  void open() {
    if (dialog_ && dialog_->isVisible()) return;
    if (!dialog_) {
      dialog_ = std::make_unique<QtPortsDialog>(
          QtPortsDialog::Env{files_, user_dir_, program_dir_, sv_.clock, sv_.pump,
                             [this] { return std::make_unique<QtSerialPort>(link_dirs_); },
                             window_port_},
          &window_);
    }
    if (dialog_->run()) {
      panel_.describePort();
      hideNotice();
    }
  }

 private:
  ComPorts ports() { return ComPorts(files_, user_dir_, program_dir_); }

  void propose() {
    const std::optional<SerialDevice> adapter =
        FirstStartProposal(ports().rows(), DetectSerialDevices(files_));
    if (!adapter) return;
    const std::string stored = adapter->stored();
    notice_ = new QFrame(&window_);
    notice_->setObjectName(QStringLiteral("fra_port_notice"));
    notice_->setFrameShape(QFrame::Box);
    notice_->setAutoFillBackground(true);
    notice_->setStyleSheet(QStringLiteral(
        "QFrame#fra_port_notice { background: rgb(255, 255, 225); border: 1px solid navy; }"));
    auto* row = new QHBoxLayout(notice_);
    row->setContentsMargins(6, 3, 6, 3);
    const QString text =
        QString::fromStdString("USB serial adapter found: " + adapter->kernel_name + ", " +
                               adapter->description() + ". Use it as COM1?");
    auto* label = new QLabel(text, notice_);
    label->setWordWrap(true);
    auto* yes = new QPushButton(QStringLiteral("Use as COM1"), notice_);
    yes->setObjectName(QStringLiteral("cmd_notice_use"));
    yes->setAccessibleDescription(text);
    auto* no = new QPushButton(QStringLiteral("Not now"), notice_);
    no->setObjectName(QStringLiteral("cmd_notice_dismiss"));
    row->addWidget(label, 1);
    row->addWidget(yes);
    row->addWidget(no);
    notice_->setAccessibleName(QStringLiteral("Serial adapter found"));
    notice_->setAccessibleDescription(text);
    QObject::connect(yes, &QPushButton::clicked, notice_, [this, stored] {
      const ComPorts::WriteResult w = ports().write({{1, stored}});
      hideNotice();
      if (!w.ok) {
        sv_.msgbox.show("The adapter could not be stored as COM1.", MsgButtons::Ok, MsgIcon::Error,
                        w.error);
        return;
      }
      panel_.describePort();
      // COM1 chosen in the list: the link opens on the adapter now (opening sends nothing).
      if (panel_.comPort() == 1) panel_.connect();
    });
    QObject::connect(no, &QPushButton::clicked, notice_, [this] { hideNotice(); });
    const int width = window_.width() - 12;
    notice_->setGeometry(6, window_.height() - 52, width, 46);
    notice_->show();
    notice_->raise();
    // One key press accepts: the proposal has the focus; Tab reaches Not now.
    yes->setFocus();
    QAccessibleEvent alert(label, QAccessible::Alert);
    QAccessible::updateAccessibility(&alert);
  }

  void hideNotice() {
    if (!notice_) return;
    notice_->hide();
    notice_->deleteLater();
    notice_ = nullptr;
  }

  QtWindow& window_;
  ConnectionPanel& panel_;
  Services& sv_;
  SystemFiles& files_;
  std::function<std::string()> window_port_;
  std::string user_dir_;
  std::string program_dir_;
  std::vector<std::string> link_dirs_;
  std::unique_ptr<QtPortsDialog> dialog_;
  QFrame* notice_ = nullptr;
};

}  // namespace qx
