#pragma once
// The traffic monitor wired to the main window: the log records the link from start-up on,
// stamped with the time of day, and Ctrl+T opens the monitor window on it.

#include <QTime>

#include "link/link.h"
#include "monitor/traffic_log.h"
#include "platform/qt/qt_toolkit.h"
#include "platform/qt/qt_traffic_monitor.h"
#include "platform/services.h"
#include "shell/layout_table.h"

namespace qx {

class AppTrafficMonitor {
 public:
  AppTrafficMonitor(QtWindow& window, Link& link, Services& sv)
      : link_(link),
        log_(
            [] { return static_cast<std::uint32_t>(QTime::currentTime().msecsSinceStartOfDay()); }),
        monitor_(log_, sv.dialog, sv.files, sv.msgbox, kAppTitle, &window) {
    log_.setWaiting([&port = sv.port] { return port.inBufferCount(); });
    link.setTrafficObserver(&log_);
    constexpr int kCtrlOnly = 2;  // shift state of a key pressed with Ctrl alone
    window.addShortcut('T', kCtrlOnly, [this] { monitor_.open(); });
  }
  ~AppTrafficMonitor() { link_.setTrafficObserver(nullptr); }
  AppTrafficMonitor(const AppTrafficMonitor&) = delete;
  AppTrafficMonitor& operator=(const AppTrafficMonitor&) = delete;

  TrafficLog& log() { return log_; }
  QtTrafficMonitor& monitor() { return monitor_; }

 private:
  Link& link_;
  TrafficLog log_;
  QtTrafficMonitor monitor_;
};

}  // namespace qx
