#pragma once
// The clock and the event pump on QtCore alone: the window and the command-line tool's threads
// wait on them alike (each thread's own event dispatcher).

#include <QElapsedTimer>
#include <cstdint>

#include "platform/services.h"

namespace qx {

// Whole milliseconds since construction, truncated to 32 bits (wraps after about 49 days).
class QtClock : public Clock {
 public:
  QtClock() { timer_.start(); }
  std::uint32_t nowMs() override;

 private:
  QElapsedTimer timer_;
};

// doEvents: one pass over the pending events. waitFor: sleeps in the event dispatcher until an
// event comes, handles it, and sleeps again until a precise single-shot timer marks the end.
// It runs no local event loop, so it also sleeps (never spins) while the application quits,
// when every local loop would return at once.
class QtEventPump : public EventPump {
 public:
  void doEvents() override;
  void waitFor(std::uint32_t ms) override;
  void wake() override { woken_ = true; }

 private:
  bool woken_ = false;
};

}  // namespace qx
