#pragma once
// The receiver settings the command-line tool reads and applies: every setting the window can set,
// named as the window labels it, with its command word, how the window sends it and how a reply
// value selects one of its entries. Toolkit-free.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qx::ctl {

// How the window sends a setting: waiting for the reply (a confirmed setting), or not.
enum class Send { Waited, NotWaited };

// What a setting is on the wire.
enum class Kind {
  List,            // one list of the window: word + argument
  PortField,       // one of the four projector port values, sent together by WP_DisplaySet
  DisplayCommand,  // a display-on/off byte string, sent in the counted form
};

// How a reply value selects an entry of a List setting.
enum class Match {
  Exact,     // the value equals the entry's argument
  Position,  // the value is the entry's position (lenient number)
  ProjSw,    // the value divided by 5, rounded down, is the position
  AutoOff,   // "0" is entry 0, else the first entry whose text equals the value
};

// Which source an entry list comes from.
enum class Entries {
  Fixed,         // the setting's own table
  Input,         // the input list, by the receiver's identify answer
  AutoOffFile,   // auto_off.txt
  InPreferFile,  // input_prefer.txt
  OutputFile,    // output_reso.txt
  None,          // no list (display commands)
};

enum class PortField { None, Baud, DataBits, Parity, StopBits };

// One entry: the text the window's list shows and the argument it sends.
struct Entry {
  std::string shown;
  std::string sent;
};

struct Setting {
  std::string name;     // as the window labels it: "Aspect", "Overscan H%"
  std::string section;  // the frame it sits in: "ZENK Receiver Controls"
  std::string word;     // "WP_Aspect["
  Kind kind = Kind::List;
  Send send = Send::Waited;
  Match match = Match::Exact;
  Entries source = Entries::Fixed;
  std::vector<Entry> fixed;  // the entries of Entries::Fixed
  PortField field = PortField::None;
  float read_pause_s = 0.05f;  // the pause after its query in the window's Read
};

// Every setting, in the order read writes them and apply sends them.
const std::vector<Setting>& AllSettings();
// The setting of a name, compared without regard to case and surrounding blanks.
const Setting* FindSetting(std::string_view name);

// What the entries of the file-filled lists and the input list depend on.
struct ListSources {
  std::vector<std::string> auto_off;      // auto_off.txt
  std::vector<std::string> input_prefer;  // input_prefer.txt
  std::vector<std::string> output_reso;   // output_reso.txt
  // The input layout (Part of the identify answer): nullopt while not asked yet.
  std::optional<std::int16_t> single_hdmi;
};

// The entries a setting offers. For the input list without a known layout: every entry of both
// layouts ("Hdmi", "Hdmi1", "Hdmi2", "Vga").
std::vector<Entry> EntriesOf(const Setting& s, const ListSources& src);

// The entry of value (its shown text, or for a fixed table also its argument), compared without
// regard to case and surrounding blanks; nothing when none matches.
std::optional<std::size_t> FindEntry(const std::vector<Entry>& entries, std::string_view value);

// The shown text a query reply value selects, or nothing when it selects no entry.
std::optional<std::string> ShownForReply(const Setting& s, const ListSources& src,
                                         std::string_view value);

// The argument a List setting sends for the entry at index of entries.
std::string ArgumentFor(const Setting& s, const std::vector<Entry>& entries, std::size_t index);

// The display command as hex text ("50 57 52 0D", no trailing blank) of a reply's bytes.
std::string DisplayHex(std::string_view bytes);
// The bytes of a display command written as hex text; nothing when the text is empty or not hex.
std::optional<std::string> DisplayBytes(std::string_view hex);
// The longest display command whose line fits the window's 75-byte buffer: 56 bytes for
// display-on, 55 for display-off.
std::size_t MaxDisplayBytes(const Setting& s);
// The counted line of a display command: word, count, ",", bytes, "]$", CR.
std::string DisplayLine(const Setting& s, std::string_view bytes);

// Bytes in a readable form: printable ASCII as is, "\\", "\r", "\n", "\t" and "\xNN" for the rest.
std::string Visible(std::string_view bytes);

// Case-insensitive comparison of two names or values, ignoring surrounding blanks.
bool SameText(std::string_view a, std::string_view b);

}  // namespace qx::ctl
