#pragma once
// The two helpers every read-back loop uses.

#include <optional>
#include <string>

#include "link/page_context.h"

namespace qx {

// Raises `reading` for one read-back loop and lowers it again on every path. Only one loop
// runs at a time: a loop started while another runs (from a handler pumped inside the other's
// waits) must not start, because lowering `reading` at its end would let the outer loop's
// selections be sent back to the receiver. Check started() first:
//
//   ReadingScope scope(ctx.state);
//   if (!scope.started()) return;
//
// A loop that started is reported to the link's traffic observer, if any, as the Read named
// `what` ("Receiver") starting and ending.
class ReadingScope {
 public:
  explicit ReadingScope(WindowState& state, TrafficObserver* observer = nullptr,
                        const char* what = "")
      : state_(state),
        started_(!state.reading),
        observer_(started_ ? observer : nullptr),
        what_(what) {
    if (started_) state_.reading = true;
    if (observer_) observer_->readStarted(what_);
  }
  ~ReadingScope() {
    if (started_) state_.reading = false;
    if (observer_) observer_->readEnded(what_);
  }
  ReadingScope(const ReadingScope&) = delete;
  ReadingScope& operator=(const ReadingScope&) = delete;
  bool started() const { return started_; }

 private:
  WindowState& state_;
  bool started_;
  TrafficObserver* observer_;
  const char* what_;
};

// One query of a read-back loop: sends word + "?]$" + CR with sendCommand, pauses pause_s with
// delay whatever the outcome, and gives the reply's value (cut as a query reply is) when the
// reply came and begins with word. The outcome is taken right after the transaction, so a
// handler that transacts during the pause cannot change it.
std::optional<std::string> QueryStep(Link& link, const std::string& word, float pause_s);

}  // namespace qx
