#include "platform/qt/qt_event_pump.h"

#include <QCoreApplication>
#include <QTimer>
#include <algorithm>
#include <climits>

namespace qx {

std::uint32_t QtClock::nowMs() {
  return static_cast<std::uint32_t>(static_cast<std::uint64_t>(timer_.elapsed()));
}

void QtEventPump::doEvents() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

void QtEventPump::waitFor(std::uint32_t ms) {
  if (ms == 0) {
    doEvents();
    return;
  }
  // Sleeps in the event dispatcher until an event comes, handles it, and goes back to sleep
  // until the deadline, which a precise single-shot timer marks. No local event loop: its exec()
  // and quit() would cost a second wake-up per wait, and waits of 2 ms come 500 times a second
  // while a transaction waits for its reply.
  QElapsedTimer elapsed;
  elapsed.start();
  QTimer deadline;
  deadline.setSingleShot(true);
  deadline.setTimerType(Qt::PreciseTimer);
  woken_ = false;
  for (qint64 left = ms; left > 0 && !woken_; left = static_cast<qint64>(ms) - elapsed.elapsed()) {
    if (!deadline.isActive()) deadline.start(static_cast<int>(std::min<qint64>(left, INT_MAX)));
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
  woken_ = false;
}

}  // namespace qx
