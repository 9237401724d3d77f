#pragma once
// The items of an option list file of the program directory (the auto-off times, the input
// resolution preferences, the output resolutions), as the window's lists and qx-zenk-ctl take
// them. Toolkit-free.

#include <string>
#include <vector>

namespace qx {

// At most this many entries are taken from one file (the entry counter is 16-bit).
inline constexpr int kMaxOptionItems = 32766;

// The entries of an option list file: the items of contents in the free item format, up to the
// item "END" (exact, case-sensitive, quoted or not), which is not taken and after which nothing
// is read. Without "END" every item is taken; past kMaxOptionItems items the rest is left out.
std::vector<std::string> OptionItems(const std::string& contents);

}  // namespace qx
