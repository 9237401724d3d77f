#pragma once
// The traffic monitor wired to the main window: Ctrl+T opens it, and the link reports its bytes
// to the monitor's log only while the monitor is open.

#include <QTime>

#include "link/link.h"
#include "platform/qt/qt_toolkit.h"
#include "platform/qt/qt_traffic_monitor.h"
#include "platform/services.h"
#include "platform/traffic_log.h"

namespace qx {

class AppTrafficMonitor {
 public:
  AppTrafficMonitor(QtWindow& window, Link& link, Services& sv)
      : log_(
            [] { return static_cast<std::uint32_t>(QTime::currentTime().msecsSinceStartOfDay()); }),
        monitor_(
            log_, sv.dialog, sv.files, sv.msgbox,
            [this, &link](bool open) { link.setTrafficObserver(open ? &log_ : nullptr); },
            &window) {
    constexpr int kCtrlOnly = 2;  // shift state of a key pressed with Ctrl alone
    window.addShortcut('T', kCtrlOnly, [this] { monitor_.open(); });
  }

  TrafficLog& log() { return log_; }
  QtTrafficMonitor& monitor() { return monitor_; }

 private:
  TrafficLog log_;
  QtTrafficMonitor monitor_;
};

}  // namespace qx
