#include "ctl/progress.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "ctl/command.h"

namespace qx::ctl {

namespace {
// Moves the cursor up n lines / down n lines / to the first column; erases the rest of the line
// or of the screen.
std::string up(std::size_t n) { return "\x1b[" + std::to_string(n) + "A"; }
std::string down(std::size_t n) { return "\x1b[" + std::to_string(n) + "B"; }
constexpr std::string_view kEraseLine = "\x1b[K";
constexpr std::string_view kEraseBelow = "\x1b[J";
}  // namespace

ProgressLines::ProgressLines(std::vector<std::string> labels, int width, Sink sink)
    : labels_(std::move(labels)),
      states_(labels_.size(), "opening"),
      width_(static_cast<std::size_t>(width > 1 ? width : 80)),
      sink_(std::move(sink)) {}

ProgressLines::~ProgressLines() { finish(); }

std::string ProgressLines::fitted(std::size_t index) const {
  // Escaped: a label comes from the command line or a ports file.
  std::string text = Escaped(labels_[index] + ": " + states_[index]);
  // Cut at a character boundary: count UTF-8 lead bytes only.
  std::size_t columns = 0, at = 0;
  for (; at < text.size(); ++at) {
    if ((static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) continue;
    if (++columns > width_ - 1) break;
  }
  text.resize(at);
  return text;
}

void ProgressLines::drawAll() {
  std::string out;
  for (std::size_t i = 0; i < labels_.size(); ++i)
    out += "\r" + fitted(i) + std::string(kEraseLine) + "\n";
  sink_(out);
  drawn_ = true;
}

void ProgressLines::set(std::size_t index, const std::string& state) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (finished_ || index >= labels_.size() || states_[index] == state) return;
  states_[index] = state;
  if (!drawn_) return drawAll();
  // Only this port's line: the cursor waits below the last line.
  const std::size_t rise = labels_.size() - index;
  sink_(up(rise) + "\r" + fitted(index) + std::string(kEraseLine) + down(rise) + "\r");
}

void ProgressLines::print(const std::string& line) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (finished_ || !drawn_) {
    sink_(Escaped(line) + "\n");
    return;
  }
  // The line takes the first progress line's place; the progress lines are drawn again below it.
  sink_(up(labels_.size()) + "\r" + std::string(kEraseBelow) + Escaped(line) + "\n");
  drawAll();
}

void ProgressLines::finish() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (finished_) return;
  finished_ = true;
  if (drawn_) sink_(up(labels_.size()) + "\r" + std::string(kEraseBelow));
}

bool ProgressWanted() {
  if (isatty(STDERR_FILENO) != 1) return false;
  const char* term = std::getenv("TERM");
  return term != nullptr && *term != '\0' && std::strcmp(term, "dumb") != 0;
}

int TerminalWidth() {
  winsize size{};
  if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return 80;
}

void WriteErrRaw(std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::write(STDERR_FILENO, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // a closed terminal: progress is not worth failing for
    text.remove_prefix(static_cast<std::size_t>(n));
  }
}

}  // namespace qx::ctl
