#pragma once
// The port watch on QtCore and QtNetwork: a single-shot timer, then a look at the file system or
// a TCP connection to the serial server that is dropped as soon as it is made.

#include <QObject>
#include <QTcpSocket>
#include <QTimer>
#include <functional>
#include <memory>
#include <string>

#include "platform/services.h"

namespace qx {

// A path is there when it exists (QFileInfo::exists, links followed): one stat, nothing opened.
// A serial server is there when its address accepts a connection within connect_ms; the
// connection is aborted at once, before anything is read or written, and the look never blocks
// the event loop.
class QtPortWatch : public PortWatch {
 public:
  explicit QtPortWatch(int connect_ms = 3000);
  ~QtPortWatch() override;
  QtPortWatch(const QtPortWatch&) = delete;
  QtPortWatch& operator=(const QtPortWatch&) = delete;

  void look(const std::string& device, std::uint32_t delay_ms,
            std::function<void(bool present)> done) override;
  void stop() override;

 private:
  void lookNow();
  void finish(bool present);
  void dropSocket();

  int connect_ms_;
  std::string device_;
  std::function<void(bool)> done_;
  // The delay before a look, then the bound of a connection attempt; made at the first look.
  std::unique_ptr<QTimer> timer_;
  QTcpSocket* socket_ = nullptr;  // the connection attempt under way
  QObject ctx_;                   // declared last: its connections end before the timer goes
};

}  // namespace qx
