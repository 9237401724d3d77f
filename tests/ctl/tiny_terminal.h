#pragma once
// A terminal as far as the progress lines of qx-zenk-ctl use it, for their tests.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace qx::ctltest {

// A terminal as far as the progress lines use it: lines of text, a cursor, CR, LF, cursor up and
// down, erase to the end of the line and of the screen.
class TinyTerminal {
 public:
  void feed(std::string_view bytes) {
    // A sequence cut at the end of bytes is an error here: the tests feed whole writes.
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      const char c = bytes[i];
      if (c == '\r') {
        col_ = 0;
      } else if (c == '\n') {
        ++row_;
        col_ = 0;
      } else if (c == '\x1b') {
        ASSERT_EQ(bytes.at(i + 1), '[');
        std::size_t j = i + 2, n = 0;
        while (bytes.at(j) >= '0' && bytes.at(j) <= '9') n = n * 10 + (bytes.at(j++) - '0');
        const char op = bytes.at(j);
        i = j;
        if (op == 'A') row_ -= std::min(row_, n);
        if (op == 'B') row_ += n;
        if (op == 'K') line().resize(std::min(line().size(), col_));
        if (op == 'J') {
          line().resize(std::min(line().size(), col_));
          lines_.resize(std::min(lines_.size(), row_ + 1));
        }
      } else {
        std::string& l = line();
        if (l.size() <= col_) l.resize(col_ + 1, ' ');
        l[col_++] = c;
      }
    }
  }
  // The screen's lines, with empty lines at the foot left off.
  std::vector<std::string> screen() const {
    std::vector<std::string> out = lines_;
    while (!out.empty() && out.back().empty()) out.pop_back();
    return out;
  }

 private:
  std::string& line() {
    if (lines_.size() <= row_) lines_.resize(row_ + 1);
    return lines_[row_];
  }
  std::vector<std::string> lines_;
  std::size_t row_ = 0, col_ = 0;
};

}  // namespace qx::ctltest
