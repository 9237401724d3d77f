#pragma once
// The settings the command-line tool reads and applies: every setting the window can set. The
// receiver's lists come from the receiver settings table (their names, words, send modes,
// argument and read-back rules, entries); the projector command frame adds the four port values
// and the two display commands. Toolkit-free.

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "receiver/settings_table.h"

namespace qx::ctl {

// What a setting is on the wire.
enum class Kind {
  List,            // a list of the window (a row of the settings table): word + argument
  PortField,       // one of the four projector port values, sent together by WP_DisplaySet
  DisplayCommand,  // a display-on/off byte string, sent in the counted form
};

enum class PortField { None, Baud, DataBits, Parity, StopBits };

class SettingKind;  // the rules of a kind (ctl/setting_kinds.h)

struct Setting {
  std::string name;     // as the user sees it: "Aspect", "Overscan H%"
  std::string section;  // the caption of the window's frame it sits in
  std::string word;     // "WP_Aspect["
  Kind kind = Kind::List;
  bool waited = true;                 // sent as the window sends it: waited for, or not
  const qx::Setting* row = nullptr;   // List: its row of the settings table
  Entries fixed;                      // PortField: the list's entries
  PortField field = PortField::None;  // PortField: which value

  // The rules of its kind: checking, reading, sending, writing and comparing its values.
  const SettingKind& rules() const;
};

// Every setting, in the order read writes them and apply sends them.
const std::vector<Setting>& AllSettings();
// The setting of a name, compared without regard to case and surrounding blanks (a trailing
// note such as " (sec.)" may be left out).
const Setting* FindSetting(std::string_view name);

// What the entries of the file-filled lists and of the input list depend on.
struct ListSources {
  // The items of each option list file, by the file name a row of the settings table gives
  // (its options_file); a file not here leaves its list without entries.
  std::map<std::string, std::vector<std::string>, std::less<>> files;
  // The input list's layout, from the identify answer: nothing while not asked yet.
  std::optional<InputLayout> layout;
};

// The entries a setting offers (for a file-filled list, its file's items). For the input list
// without a known layout: the entries of both layouts ("Hdmi", "Vga", "Hdmi1", "Hdmi2").
Entries EntriesOf(const Setting& s, const ListSources& src);

// The entry of value (its shown text), compared without regard to case and surrounding blanks;
// nothing when none matches.
std::optional<std::size_t> FindEntry(const Entries& entries, std::string_view value);

// The shown text of the entry a query reply value selects (as the window's read-back selects
// it), or nothing when it selects none.
std::optional<std::string> ShownForReply(const Setting& s, const ListSources& src,
                                         std::string_view value);

// The line that sends the entry of a List or its value text; nothing when value is no entry.
std::optional<std::string> SettingLine(const Setting& s, const ListSources& src,
                                       std::string_view value);

// The display command as hex text ("50 57 52 0D", no trailing blank) of its bytes.
std::string DisplayHex(std::string_view bytes);
// The bytes of a display command written as hex text; nothing when the text is empty or not hex.
std::optional<std::string> DisplayBytes(std::string_view hex);
// The longest display command whose line fits the window's 75-byte buffer: 56 bytes for
// display-on, 55 for display-off.
std::size_t MaxDisplayBytes(const Setting& s);
// The counted line of a display command: word, count, ",", bytes, "]$", CR.
std::string DisplayLine(const Setting& s, std::string_view bytes);

// Bytes in a readable form, as the window's traffic monitor shows them: printable ASCII as is,
// "<CR>", "<LF>" and "<NN>" in hex for the rest.
std::string Visible(std::string_view bytes);

// Case-insensitive comparison of two names or values, ignoring surrounding blanks.
bool SameText(std::string_view a, std::string_view b);

}  // namespace qx::ctl
