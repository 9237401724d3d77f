#pragma once
// A lost device found inside the device's own signal (QSerialPort's error, QTcpSocket's
// disconnect) is acted on from a queued call, once the device is out of its call. The report is
// made once, and dropped when the port was closed or opened again meanwhile.

#include <QMetaObject>
#include <QObject>
#include <functional>

namespace qx {

class QueuedLoss {
 public:
  // A new opening: a report still queued for an earlier one is dropped.
  void opened() {
    ++generation_;
    pending_ = false;
  }
  // Closed by its owner: a report still queued is dropped.
  void closed() { pending_ = false; }
  // Runs then (which closes the port and tells the owner's listener) from a queued call of
  // ctx, once however often the loss is reported before it runs. A call still queued when ctx
  // goes is dropped with it.
  void report(QObject& ctx, std::function<void()> then) {
    if (pending_) return;
    pending_ = true;
    QMetaObject::invokeMethod(
        &ctx,
        [this, gen = generation_, then = std::move(then)] {
          if (!pending_ || gen != generation_) return;  // closed or reopened meanwhile
          pending_ = false;
          then();
        },
        Qt::QueuedConnection);
  }

 private:
  bool pending_ = false;
  unsigned generation_ = 0;  // counts openings
};

}  // namespace qx
