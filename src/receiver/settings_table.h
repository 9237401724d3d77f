#pragma once
// The receiver's settings in one declarative table. Each row names the control that shows the
// setting, the command word, how a choice is sent, how the argument is formed, how a query
// reply selects an entry, and whether its frame's Read queries it (Reads go in table order).
// Lists with fixed entries carry them here, each entry with the value it sends.
//
// The table is toolkit-free: the window wires its pages from it, and a tool without a window
// can use it alone:
//
//   const Setting* s = FindSetting("Aspect");        // or "cbo_aspect"
//   auto line = CommandFor(*s, 1, s->entries[1].shown);   // "WP_Aspect[16:9]$\r"
//   std::string q = QueryFor(*s);                     // "WP_Aspect[?]$\r"
//   auto value = QueryReplyValue(s->word, reply);    // "16:9"
//   auto index = SelectionFor(*s, *value, ShownTexts(EntriesOf(*s)));  // 1

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "link/window_state.h"  // InputLayout

namespace qx {

// How a choice reaches the receiver.
enum class SendMode {
  Waited,        // sent and waited for; no answer shows "Send fail !" on the frame's notice
  WaitedSilent,  // sent and waited for; no answer is not reported
  NotWaited,     // sent at once; any answer is dropped
  Action,        // a button: the word with "Go", waited, "Send fail !" without an answer
  QueryOnly,     // never sent; only queried (firmware versions, the TX identity)
};

// How the argument of a choice is formed from the chosen entry.
enum class ArgumentRule {
  None,         // nothing to send (actions and query-only rows)
  TableValue,   // the value the entry at the chosen position carries
  Position,     // the position in decimal ("0" for the first entry)
  TrimmedText,  // the entry's text without surrounding blanks and tabs
  OnOff,        // "On" for the first entry, "Off" for any other
  AutoOff,      // "0" for the first entry whatever its text, else its text trimmed
};

// How the value of a query reply is shown.
enum class ReadbackRule {
  None,            // not queried
  MatchValue,      // the first entry whose value equals the reply exactly; none: unchanged
  Position,        // the reply's lenient number as a position; -1 clears, beyond: unchanged
  ProjSwPosition,  // the reply's leading number divided by 5 (rounded down) as a position
  AutoOff,         // "0" the first entry; else the first entry whose text equals the reply
  InputLayout,     // chooses the input list's entries ("TX": two HDMI inputs)
  Text,            // the reply shown as it is in a label
};

// The frame a row belongs to: its Read, its failure notice.
enum class Section { Receiver, Picture, Projector };

// One entry of a fixed list: the text the list shows and the value it sends, which is also the
// reply value that selects it.
struct Entry {
  std::string shown;
  std::string sent;
};
using Entries = std::vector<Entry>;

struct Setting {
  std::string_view key;   // the control: list "cbo_aspect", button, or label for a Text row
  std::string_view name;  // the name a user sees for it: "Aspect"
  std::string_view word;  // the command word: "WP_Aspect["
  Section section = Section::Receiver;
  SendMode send = SendMode::QueryOnly;
  ArgumentRule argument = ArgumentRule::None;
  ReadbackRule readback = ReadbackRule::None;
  bool read = false;     // queried by its section's Read
  Entries entries;       // fixed entries; for the input list those of the single-HDMI layout
  Entries dual_entries;  // the input list's entries when the receiver has two inputs
  std::string_view options_file;  // lists filled at start-up from this file of the program dir
};

// Every row, in table order: the order of each Read.
const std::vector<Setting>& ReceiverSettings();

// The row whose control key is key ("cbo_aspect"); nothing when none is.
const Setting* FindSettingByKey(std::string_view key);
// The row a user names: its key, its name in any letter case ("aspect"), or its name without a
// trailing note in parentheses ("Auto Off" for "Auto Off (sec.)"); nothing when none matches.
const Setting* FindSetting(std::string_view name_or_key);

// The input list's row: the list whose entries follow the TX identity.
const Setting& InputSetting();

// The rows one section's Read queries, in order.
std::vector<const Setting*> ReadQueries(Section section);

// How a section's Read goes: it queries ReadQueries(section) in order, pausing pause_s after
// each query; the first query without a reply ends it, and the frame shows its "Read fail !"
// notice when failure_notice is set (the Projector Controls frame fails silently).
struct ReadSection {
  Section section;
  float pause_s;
  bool failure_notice;
  const char* caption;  // the frame's caption, which the settings text uses as a heading
  const char* name;     // the Read's short name in the traffic record ("Receiver")
};
const ReadSection& ReadSectionOf(Section section);

// The fixed entries in force (the input list's follow layout); empty for file-filled lists.
const Entries& EntriesOf(const Setting& s, InputLayout layout = InputLayout::Single);
// The shown texts of entries, in order.
std::vector<std::string> ShownTexts(const Entries& entries);

// The argument a choice of the entry at index sends, with shown the entry's text as the list
// shows it; nothing when index is negative or names no entry of a table, or the row sends no
// argument.
std::optional<std::string> ArgumentFor(const Setting& s, int index, std::string_view shown,
                                       InputLayout layout = InputLayout::Single);
// The whole line for that choice ("WP_Aspect[16:9]$" + CR); for an Action row the action line
// whatever index is; nothing when there is no argument.
std::optional<std::string> CommandFor(const Setting& s, int index, std::string_view shown,
                                      InputLayout layout = InputLayout::Single);
// The query line: "WP_Aspect[?]$" + CR.
std::string QueryFor(const Setting& s);

// The entry a read-back value (the reply already cut to its value) selects in a list of count
// entries whose texts shown_at gives: an index, -1 to clear the selection, or nothing to leave
// the list as it is. For rows that are no list (InputLayout, Text) nothing.
std::optional<int> SelectionFor(const Setting& s, std::string_view value, int count,
                                const std::function<std::string(int)>& shown_at,
                                InputLayout layout = InputLayout::Single);
std::optional<int> SelectionFor(const Setting& s, std::string_view value,
                                const std::vector<std::string>& shown,
                                InputLayout layout = InputLayout::Single);

// The input layout an identify reply value chooses: "TX" (exact) two inputs, anything else one.
InputLayout LayoutFor(std::string_view identify_value);

}  // namespace qx
