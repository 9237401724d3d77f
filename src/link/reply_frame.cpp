/*
 * Finds where the first reply in received bytes ends, either at its first terminator or, for a
 * counted reply, after the byte count it announces. When the count does not fit the bytes, the
 * terminator decides.
 */
#include "link/reply_frame.h"

#include "link/receive_state.h"

namespace qx {

namespace {
constexpr std::string_view kEnd = kTerminator;
}  // namespace

std::optional<std::size_t> ReplyFrameLength(std::string_view received) {
  const std::size_t t = received.find(kEnd);
  if (t == std::string_view::npos) return std::nullopt;
  return t + kEnd.size();
}

std::optional<std::size_t> CountedReplyFrameLength(std::string_view received) {
  const std::size_t bracket = received.find('[');
  std::size_t d = bracket == std::string_view::npos ? received.size() : bracket + 1;
  const std::size_t digits = d;
  std::size_t n = 0;
  // At most six digits: no display command comes near a million bytes.
  while (d < received.size() && d - digits < 6 && received[d] >= '0' && received[d] <= '9')
    n = n * 10 + static_cast<std::size_t>(received[d++] - '0');
  // Digits running to the end after a "[" may still grow, so nothing is returned yet: "W[12" waits
  // for more bytes.
  if (d == received.size() && bracket != std::string_view::npos) return std::nullopt;
  if (d == digits || received[d] != ',') return ReplyFrameLength(received);
  // "W[2,ab]$\r": n is 2 and d is 3 at the comma, so end is 3 + 1 + 2 + 3 = 9.
  const std::size_t end = d + 1 + n + kEnd.size();
  if (received.size() < end) return std::nullopt;
  if (received.substr(d + 1 + n, kEnd.size()) == kEnd) return end;
  return ReplyFrameLength(received);
}

}  // namespace qx
