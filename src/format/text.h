#pragma once
// Small text helpers shared by every layer.

#include <string>
#include <string_view>

namespace qx {

// The carriage return that ends every line to and from the receiver.
inline constexpr char kCr = '\r';

// A blank of the tool's texts: a space or a tab.
inline bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// text without the leading and trailing characters found in blanks (spaces and tabs unless
// told otherwise).
std::string Trim(std::string_view text, std::string_view blanks = " \t");

}  // namespace qx
