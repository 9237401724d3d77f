#pragma once
// The line settings a serial port is opened with: baud rate, parity, data bits and stop bits.

#include <cstdint>
#include <string>

namespace qx {

enum class Parity { None, Odd, Even, Mark, Space };
enum class StopBits { One, OneAndHalf, Two };

struct LineSettings {
  std::int32_t baud = 115200;
  Parity parity = Parity::None;
  int data_bits = 8;  // 5 to 8
  StopBits stop_bits = StopBits::One;
  friend bool operator==(const LineSettings&, const LineSettings&) = default;
};

// The settings in their usual short form: "115200,N,8,1", "9600,E,7,1.5".
std::string FormatLineSettings(const LineSettings& s);

}  // namespace qx
