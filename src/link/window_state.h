#pragma once
// Values owned by the window and shared by its pages.

#include <cstdint>
#include <string>

namespace qx {

// The input list's entries: one HDMI input or two (the receiver's TX identity chooses).
enum class InputLayout { Single, Dual };

// The window's pages, in the order of their selectors (the state file keeps the number).
enum class PageId : std::int16_t { Projector, Receiver, ControlPanel };

// How the projector's display commands are edited.
enum class CommandFormat { Text, Hex };

struct WindowState {
  PageId page = PageId::Projector;  // the page shown
  bool loaded = false;              // false during start-up, true afterwards
  bool reading = false;             // true while a read-back loop sets list selections
  InputLayout input_layout = InputLayout::Single;  // the entries the input list shows
  CommandFormat cmd_format = CommandFormat::Text;  // how the display commands are edited
  std::string disp_on_hex;                         // display-on command as normalised hex text
  std::string disp_off_hex;                        // display-off command as normalised hex text
  std::int32_t proj_baud = 0;
  std::int16_t proj_databits = 0;
  std::string proj_parity;
  float proj_stopbits = 0;
  std::string profile_path;  // current projector profile, empty when none
};

}  // namespace qx
