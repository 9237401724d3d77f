#pragma once
// The settings text that read writes and apply takes: one setting per line as "Name = Value",
// with the names the window shows; blank lines and lines starting with "#" are comments.
// Toolkit-free.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ctl/settings.h"

namespace qx::ctl {

// One setting to apply: the value as the window shows it (for a display command, its bytes).
struct Assignment {
  const Setting* setting = nullptr;
  std::string value;  // the entry's shown text, or the display command's bytes
  int line = 0;       // where it was given (1-based), 0 when not from a file
};

struct Problem {
  int line = 0;
  std::string message;
};

struct ParsedSettings {
  std::vector<Assignment> items;  // in the order of AllSettings(), whatever the file's order
  std::vector<Problem> problems;  // empty when the whole text is valid
};

// Checks one "Name = Value" (the line number for the messages); appends to out.
void CheckAssignment(std::string_view name, std::string_view value, int line,
                     const ListSources& src, ParsedSettings& out);
// Parses and checks a whole settings text. Every line is checked, so one run names every fault:
// an unknown name, a value outside its list, a malformed line, a setting given twice, and the
// projector port settings given only in part (the receiver takes all four in one line).
ParsedSettings ParseSettingsText(std::string_view text, const ListSources& src);
// The same for NAME=VALUE arguments of set; problems name the argument's position (1-based).
ParsedSettings ParseAssignments(const std::vector<std::string>& args, const ListSources& src);

// A setting as read from a receiver: the shown text of the entry its reply selects, or nothing
// when the reply selects no entry (raw keeps the reply value).
struct ReadValue {
  const Setting* setting = nullptr;
  std::optional<std::string> shown;
  std::string raw;
};

// The settings text of values: a heading comment, then per window frame a comment with its
// caption and one "Name = Value" line per setting. A value that selects no entry is written as a
// comment that says what the receiver answered, so the text stays valid input for apply.
std::string FormatSettingsText(const std::vector<ReadValue>& values);

}  // namespace qx::ctl
