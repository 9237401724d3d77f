#pragma once
// The receiver's command vocabulary: the forms of command lines and the rules that take a value
// out of a query reply and turn it into a number. The settings' words and entries are in
// receiver/settings_table.h.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "format/text.h"  // Trim

namespace qx {

// The front-panel key words.
inline constexpr std::string_view kKeyMenuWord = "WP_KeyMenu[";
inline constexpr std::string_view kKeyMinusWord = "WP_KeyMinus[";
inline constexpr std::string_view kKeyPlusWord = "WP_KeyPlus[";

// Command line: word, argument, "]$", carriage return.
std::string CommandLine(std::string_view word, std::string_view argument);
// Query line: the argument "?".
std::string QueryLine(std::string_view word);
// Action line (reset, auto adjust): the argument "Go".
std::string ActionLine(std::string_view word);
// Key line: an empty argument.
std::string KeyLine(std::string_view word);

// The value of a query reply: nothing when reply does not begin with word (exact, case
// included) or begins with the query line itself (an echo, not an answer); otherwise reply without
// its last three characters and its first word.size() characters. "WP_Aspect[16:9]$\r" gives
// "16:9".
std::optional<std::string> QueryReplyValue(std::string_view word, std::string_view reply);
// The same cut by length alone, without checking the word. A reply shorter than
// word_length + 3 gives the empty text.
std::string ReplyValueByLength(std::string_view reply, std::size_t word_length);

// The lenient number of a reply value: the leading decimal number (0 when there is none),
// rounded to the nearest whole number with halves to even ("2.5" 2, "3.5" 4).
std::int64_t LenientNumber(std::string_view value);
// The ProjSW position of a reply value: its leading decimal number divided by 5, rounded down
// ("12" 2, "300" 60, "-3" -1).
std::int64_t ProjSwPosition(std::string_view value);

}  // namespace qx
