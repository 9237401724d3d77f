/*
 * Trims text with a chosen set of blanks.
 */
#include "format/text.h"

namespace qx {

std::string Trim(std::string_view text, std::string_view blanks) {
  const auto b = text.find_first_not_of(blanks);
  // Empty or all-blank text gives an empty string.
  if (b == std::string_view::npos) return {};
  return std::string(text.substr(b, text.find_last_not_of(blanks) - b + 1));
}

}  // namespace qx
