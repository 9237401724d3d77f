#pragma once
// The receiver's projector port settings: the four lists of the Projector page, their form
// values, and the send and read operations behind the hidden cmd_send_port / cmd_read_port
// buttons (run by the frame's Send and Read).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "link/page_context.h"

namespace qx {

inline constexpr const char* kDisplaySetWord = "WP_DisplaySet[";

// An entry of one of the port lists: the text shown and the form value it stands for.
template <class V>
struct PortChoice {
  const char* shown;
  V value;
};

// The entries of cbo_proj_baudrate, cbo_proj_databit, cbo_proj_parity and cbo_proj_stopbit.
inline constexpr PortChoice<std::int32_t> kBaudChoices[] = {
    {"2400", 2400},   {"9600", 9600},   {"19200", 19200},  {"38400", 38400},
    {"56000", 56000}, {"57600", 57600}, {"115200", 115200}};
inline constexpr PortChoice<std::int16_t> kDataBitsChoices[] = {
    {"5", 5}, {"6", 6}, {"7", 7}, {"8", 8}};
inline constexpr PortChoice<const char*> kParityChoices[] = {
    {"None", "NONE"}, {"Odd", "ODD"}, {"Even", "EVEN"}, {"Mark", "MARK"}, {"Space", "SPACE"}};
inline constexpr PortChoice<float> kStopBitsChoices[] = {{"1", 1.0f}, {"1.5", 1.5f}, {"2", 2.0f}};

// The settings of a page without a profile.
inline constexpr std::int32_t kDefaultBaud = 115200;
inline constexpr std::int16_t kDefaultDataBits = 8;
inline constexpr const char* kDefaultParity = "NONE";
inline constexpr float kDefaultStopBits = 1.5f;

// The shown texts of a port list, in order (the layout fills the list with them).
template <class V, std::size_t N>
std::vector<std::string> ShownTexts(const PortChoice<V> (&choices)[N]) {
  std::vector<std::string> texts;
  for (const auto& c : choices) texts.emplace_back(c.shown);
  return texts;
}

class PortSettings {
 public:
  // Wires the four list handlers and the two hidden buttons; failures show on notice.
  PortSettings(PageContext& ctx, Label& notice);

  // Selects in each list the entry that stands for the current form value; a value no entry
  // stands for leaves its list as it is.
  void showSettings();
  // cmd_send_port: sends the four form values with WP_DisplaySet; "Send fail !" without a
  // reply. Tells whether the reply came.
  bool sendSettings();
  // cmd_read_port: queries WP_DisplaySet and takes the settings of a usable reply; "Read fail !"
  // otherwise, with nothing changed. Tells whether a reply came (usable or not).
  bool readSettings();
  // The settings of a page without a profile (kDefaultBaud ... kDefaultStopBits), in the lists
  // and in the form values.
  void selectDefaults();

 private:
  PageContext& ctx_;
  Label& notice_;
  ComboBox& baud_list_;
  ComboBox& databits_list_;
  ComboBox& parity_list_;
  ComboBox& stopbits_list_;
};

// The settings taken from the argument of a WP_DisplaySet reply ("9600,8,N,1"). A field that
// is not recognised is left empty and keeps its form value.
struct PortReading {
  std::int32_t baud = 0;
  std::int16_t databits = 0;
  std::optional<std::string> parity;
  std::optional<float> stopbits;
};

// Parses the argument by position: baud before the first comma (lenient number), then one
// character of data bits, the parity letter and the stop-bit text. Nothing when the argument
// holds no comma or the baud does not fit a 32-bit signed number.
std::optional<PortReading> ParsePortArgument(const std::string& arg);

// The command line that sends the settings: "WP_DisplaySet[115200,8,N,1.5]$" + CR.
std::string PortSettingsLine(std::int32_t baud, std::int16_t databits, const std::string& parity,
                             float stopbits);

// Stop bits in their shortest decimal form with a point, whatever the locale: "1", "1.5".
std::string StopBitsText(float stopbits);

}  // namespace qx
