#pragma once
// A run of bytes as the port, the codecs and the monitor pass them around.

#include <cstdint>
#include <vector>

namespace qx {

using Bytes = std::vector<std::uint8_t>;

}  // namespace qx
