#include "receiver/vocabulary.h"

#include <cmath>

#include "format/lenient_number.h"
#include "link/receive_state.h"  // kTerminator

namespace qx {

std::string CommandLine(std::string_view word, std::string_view argument) {
  std::string line;
  line.reserve(word.size() + argument.size() + kTerminator.size());
  line.append(word).append(argument).append(kTerminator);
  return line;
}

std::string QueryLine(std::string_view word) { return CommandLine(word, "?"); }
std::string ActionLine(std::string_view word) { return CommandLine(word, "Go"); }
std::string KeyLine(std::string_view word) { return CommandLine(word, ""); }

std::optional<std::string> QueryReplyValue(std::string_view word, std::string_view reply) {
  if (reply.substr(0, word.size()) != word) return std::nullopt;
  // The query line itself coming back (a line echo) is no answer, though it begins with word.
  const std::string query = QueryLine(word);
  if (reply.substr(0, query.size()) == query) return std::nullopt;
  return ReplyValueByLength(reply, word.size());
}

std::string ReplyValueByLength(std::string_view reply, std::size_t word_length) {
  if (reply.size() < word_length + kTerminator.size()) return {};
  return std::string(reply.substr(word_length, reply.size() - kTerminator.size() - word_length));
}

std::int64_t LenientNumber(std::string_view value) {
  return RoundHalfEvenToInt(LenientDecimal(value));
}

std::int64_t ProjSwPosition(std::string_view value) {
  const double q = std::floor(LenientDecimal(value) / 5.0);
  return RoundHalfEvenToInt(q);  // q is whole already; this only saturates huge values
}

}  // namespace qx
