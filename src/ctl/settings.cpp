/*
 * Builds the fixed, ordered list of settings and the helpers that look them up and convert their
 * values. AllSettings builds the list once through makeSettings: List settings point at rows of
 * the receiver settings table, while the projector port fields and display commands are built here
 * with their own entries. Lookups go by SameText, ignoring case and surrounding spaces and tabs.
 * ShownForReply and SettingLine map between reply values, entries and command lines; DisplayBytes,
 * DisplayHex and DisplayLine convert a display command between hex text, bytes and its counted
 * line.
 */
#include "ctl/settings.h"

#include <algorithm>
#include <cctype>

#include "codec/hex_codec.h"
#include "ctl/setting_kinds.h"
#include "link/receive_state.h"
#include "monitor/traffic_log.h"
#include "projector/display_commands.h"
#include "projector/port_settings.h"
#include "receiver/vocabulary.h"

namespace qx::ctl {

namespace {

// A row of the settings table that a user sets through a list.
bool settable(const qx::Setting& row) {
  // A row is offered only if it can be read back, takes an argument and is sent in one of the
  // three modes; other rows are left out.
  return row.read && row.argument != ArgumentRule::None &&
         (row.send == SendMode::Waited || row.send == SendMode::WaitedSilent ||
          row.send == SendMode::NotWaited);
}

void addRows(Section section, std::vector<Setting>& out) {
  for (const qx::Setting& row : ReceiverSettings()) {
    if (row.section != section || !settable(row)) continue;
    Setting s;
    s.name = row.name;
    s.section = ReadSectionOf(section).caption;
    s.word = row.word;
    // Both waited modes count as waited; only NotWaited is sent without waiting.
    s.waited = row.send != SendMode::NotWaited;
    // The setting keeps the row's address, so the table's rows must stay in place as long as
    // AllSettings is used.
    s.row = &row;
    out.push_back(std::move(s));
  }
}

// A projector port list's entries, each with the text its value takes in WP_DisplaySet.
template <class V, std::size_t N, class F>
Entries portEntries(const PortChoice<V> (&choices)[N], F text) {
  Entries out;
  // The shown text comes from the choice; the sent text is what text makes of its value.
  for (const auto& c : choices) out.push_back({c.shown, text(c.value)});
  return out;
}

// A setting of the projector command frame, read back with the frame's pause.
Setting projectorSetting(std::string name, std::string word, Kind kind) {
  Setting s;
  s.name = std::move(name);
  s.section = kProjectorCommandCaption;
  s.word = std::move(word);
  s.kind = kind;
  return s;
}

Setting portField(std::string name, PortField field, Entries fixed) {
  Setting s = projectorSetting(std::move(name), kDisplaySetWord, Kind::PortField);
  s.field = field;
  s.fixed = std::move(fixed);
  return s;
}

Setting displayCommand(std::string name, const char* word) {
  return projectorSetting(std::move(name), word, Kind::DisplayCommand);
}

std::vector<Setting> makeSettings() {
  // In the window's order of frames: the receiver page, then the projector page.
  std::vector<Setting> v;
  addRows(Section::Receiver, v);
  addRows(Section::Picture, v);
  const auto number = [](auto n) { return std::to_string(n); };
  v.push_back(portField("Projector Baud Rate", PortField::Baud, portEntries(kBaudChoices, number)));
  v.push_back(
      portField("Projector Data Bit", PortField::DataBits, portEntries(kDataBitsChoices, number)));
  // The parity goes on the wire as its first letter ("NONE": "N").
  v.push_back(
      portField("Projector Parity", PortField::Parity,
                portEntries(kParityChoices, [](const char* p) { return std::string(1, *p); })));
  v.push_back(portField("Projector Stop Bit", PortField::StopBits,
                        portEntries(kStopBitsChoices, StopBitsText)));
  v.push_back(displayCommand("Projector Display On", kDisplayOnWord));
  v.push_back(displayCommand("Projector Display Off", kDisplayOffWord));
  // The projector page's table rows follow the port fields and display commands.
  addRows(Section::Projector, v);
  return v;
}

// Only spaces and tabs are trimmed; other whitespace counts as text.
std::string_view trimmed(std::string_view t) {
  while (!t.empty() && (t.front() == ' ' || t.front() == '\t')) t.remove_prefix(1);
  while (!t.empty() && (t.back() == ' ' || t.back() == '\t')) t.remove_suffix(1);
  return t;
}

// The name without a trailing note in parentheses: "Auto Off" of "Auto Off (sec.)".
std::string_view withoutNote(std::string_view name) {
  // A name without a closing parenthesis, or without " (" before it, is returned whole.
  if (name.empty() || name.back() != ')') return name;
  const auto open = name.rfind(" (");
  return open == std::string_view::npos ? name : name.substr(0, open);
}

}  // namespace

std::string Visible(std::string_view bytes) {
  return VisibleText(Bytes(bytes.begin(), bytes.end()));
}

bool SameText(std::string_view a, std::string_view b) {
  a = trimmed(a);
  b = trimmed(b);
  // The four-iterator form of std::equal returns false when the lengths differ.
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) ==
           std::tolower(static_cast<unsigned char>(y));
  });
}

const std::vector<Setting>& AllSettings() {
  static const std::vector<Setting> settings = makeSettings();
  return settings;
}

const Setting* FindSetting(std::string_view name) {
  // Full names are tried on every setting first, so an exact name wins over another setting's name
  // without its note.
  for (const Setting& s : AllSettings())
    if (SameText(s.name, name)) return &s;
  for (const Setting& s : AllSettings())
    if (SameText(withoutNote(s.name), name)) return &s;
  return nullptr;
}

// Dispatches to the kind's own entries.
Entries EntriesOf(const Setting& s, const ListSources& src) { return s.rules().entries(s, src); }

std::optional<std::size_t> FindEntry(const Entries& entries, std::string_view value) {
  // The first matching entry wins.
  for (std::size_t i = 0; i < entries.size(); ++i)
    if (SameText(entries[i].shown, value)) return i;
  return std::nullopt;
}

std::optional<std::string> ShownForReply(const Setting& s, const ListSources& src,
                                         std::string_view value) {
  if (!s.row) return std::nullopt;
  const Entries entries = EntriesOf(s, src);
  // The index comes from the window's selection rule and is checked against the entries before
  // use.
  const auto i =
      SelectionFor(*s.row, value, ShownTexts(entries), src.layout.value_or(InputLayout::Single));
  // -1 would clear the window's selection: no value either.
  if (!i || *i < 0 || *i >= static_cast<int>(entries.size())) return std::nullopt;
  return entries[static_cast<std::size_t>(*i)].shown;
}

std::optional<std::string> SettingLine(const Setting& s, const ListSources& src,
                                       std::string_view value) {
  if (!s.row) return std::nullopt;
  const Entries entries = EntriesOf(s, src);
  const auto i = FindEntry(entries, value);
  if (!i) return std::nullopt;
  // The input list before its layout is known offers both layouts' entries, each sending what it
  // shows.
  if (!src.layout && !s.row->dual_entries.empty()) return CommandLine(s.word, entries[*i].sent);
  return CommandFor(*s.row, static_cast<int>(*i), entries[*i].shown,
                    src.layout.value_or(InputLayout::Single));
}

std::string DisplayHex(std::string_view bytes) {
  return HexText(Bytes(bytes.begin(), bytes.end()));
}

std::optional<std::string> DisplayBytes(std::string_view hex) {
  std::string text(hex);
  const std::string normal = NormalizeHex(text);
  // Text that normalizes to nothing is refused.
  if (normal.empty()) return std::nullopt;
  std::string bytes;
  // Two hex digits are read every three characters, relying on NormalizeHex giving pairs one
  // character apart: for "50 57 52 0D", i takes 0, 3, 6 and 9, giving four bytes.
  for (std::size_t i = 0; i + 1 < normal.size(); i += 3)
    bytes.push_back(static_cast<char>(std::stoi(normal.substr(i, 2), nullptr, 16)));
  return bytes;
}

std::size_t MaxDisplayBytes(const Setting& s) {
  // word + two-digit count + "," + bytes + terminator within the 75-byte buffer.
  return kCodecBufSize - s.word.size() - 2 - 1 - std::string_view(kTerminator).size();
}

std::string DisplayLine(const Setting& s, std::string_view bytes) {
  // The count is written in decimal without padding: four bytes give the word, "4,", the bytes,
  // then the terminator.
  return s.word + std::to_string(bytes.size()) + "," + std::string(bytes) +
         std::string(kTerminator);
}

}  // namespace qx::ctl
