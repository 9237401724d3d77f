/*
 * Runs one readback query: sends it, takes the reply's value if any, and pauses pause_s even after
 * a failure.
 */
#include "receiver/readback.h"

#include "receiver/vocabulary.h"

namespace qx {

std::optional<std::string> QueryStep(Link& link, const std::string& word, float pause_s) {
  const auto reply = link.sendCommand(QueryLine(word));
  std::optional<std::string> value;
  if (reply) value = QueryReplyValue(word, *reply);
  link.delay(pause_s);
  return value;
}

}  // namespace qx
