/*
 * Writes line settings in their short comma-separated form.
 */
#include "format/line_settings.h"

namespace qx {

std::string FormatLineSettings(const LineSettings& s) {
  static constexpr char kParityLetters[] = {'N', 'O', 'E', 'M', 'S'};
  static constexpr const char* kStopBits[] = {"1", "1.5", "2"};
  // The enums index the tables, so the letter order must follow Parity's declared order.
  return std::to_string(s.baud) + "," + kParityLetters[static_cast<int>(s.parity)] + "," +
         std::to_string(s.data_bits) + "," + kStopBits[static_cast<int>(s.stop_bits)];
}

}  // namespace qx
