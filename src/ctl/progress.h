#pragma once
// The progress lines of a run on a terminal: one line per port ("COM3: reading 12/29") at the
// foot of standard error, rewritten in place as the ports go on, and erased at the end so that
// only the results remain. Nothing is drawn when standard error is not a terminal.

#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace qx::ctl {

class ProgressLines {
 public:
  using Sink = std::function<void(std::string_view)>;
  // labels: one line per port, in this order. width: the terminal's columns; a line is cut to
  // width - 1 characters so that it never wraps (a wrapped line would break the rewriting).
  ProgressLines(std::vector<std::string> labels, int width, Sink sink);
  ~ProgressLines();
  ProgressLines(const ProgressLines&) = delete;
  ProgressLines& operator=(const ProgressLines&) = delete;

  // Port index's state: "reading 12/29", "done". Safe from any thread.
  void set(std::size_t index, const std::string& state);
  // A line of its own above the progress lines (a port's outcome), kept when they are erased.
  void print(const std::string& line);
  // Erases the progress lines; nothing is drawn after this.
  void finish();

 private:
  std::string fitted(std::size_t index) const;
  void drawAll();

  std::vector<std::string> labels_, states_;
  std::size_t width_;
  Sink sink_;
  std::mutex mutex_;
  bool drawn_ = false, finished_ = false;
};

// Whether progress lines suit standard error: a terminal that understands cursor movement.
bool ProgressWanted();
// The columns of the terminal on standard error, 80 when it does not say.
int TerminalWidth();
// Writes text to standard error as it is (it holds the escape sequences that move the cursor).
void WriteErrRaw(std::string_view text);

}  // namespace qx::ctl
