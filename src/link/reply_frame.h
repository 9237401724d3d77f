#pragma once
// Where a reply of the receiver ends: the terminator "]$" + carriage return, or, for the reply to
// a display command's query, the count of bytes it announces. Shared by the window's receive
// step rules and the command-line tool's blocking transactions.

#include <cstddef>
#include <optional>
#include <string_view>

namespace qx {

// Length of the first reply at the start of received, terminator included: everything up to
// the first terminator. Nothing while no terminator has arrived.
std::optional<std::size_t> ReplyFrameLength(std::string_view received);

// The same for a reply in the counted form of the display commands: word (up to its "["), a
// decimal count n, a comma, n bytes of any value, terminator. The count decides, so a command
// that holds "]$" + CR itself stays whole. A reply that is not of that form (no count, or no
// terminator right after the n bytes) ends at its first terminator. Nothing while the n bytes
// and the terminator have not all arrived.
std::optional<std::size_t> CountedReplyFrameLength(std::string_view received);

}  // namespace qx
