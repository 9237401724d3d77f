/*
 * Words the flood reason and keeps text up to a bound, counting the rest.
 */
#include "link/flood_meter.h"

#include <algorithm>

namespace qx {

std::string FloodReason(std::uint64_t bytes, std::uint32_t ms) {
  // Bytes counted within one millisecond still took some time.
  return "the port sends data without pause (" + std::to_string(bytes) + " bytes in " +
         std::to_string(std::max<std::uint32_t>(ms, 1)) + " ms): not a receiver, or the wrong port";
}

std::string FloodMeter::reason() const { return FloodReason(bytes_, spanMs()); }

void BoundedText::append(std::string_view s) {
  // Takes only what still fits: with keep 10, 8 kept and 5 appended, 2 are kept and 3 dropped.
  const std::size_t room = keep_ > kept_.size() ? keep_ - kept_.size() : 0;
  const std::size_t take = std::min(room, s.size());
  kept_.append(s.substr(0, take));
  dropped_ += s.size() - take;
}

}  // namespace qx
