/*
 * Holds the receiver's settings table and the conversions around it. build assembles every row
 * once, through small constructors, into a function-local static vector, so rows keep fixed
 * addresses that callers may hold and compare. Lookups find rows by key or by user name, the rows
 * a section's Read queries, and each section's read parameters. Conversions turn a chosen list
 * entry into an argument and a command line, and a reply value back into a list position, using
 * the single or dual input entries by InputLayout.
 */
#include "receiver/settings_table.h"

#include <cctype>
#include <stdexcept>

#include "receiver/vocabulary.h"

namespace qx {

namespace {

// Entries that send what they show.
Entries same(std::initializer_list<const char*> texts) {
  Entries e;
  // Shown and sent are the same text, so a reply equal to the text selects that entry.
  for (const char* t : texts) e.push_back({t, t});
  return e;
}

// The numbers from..to in steps, each sending itself.
Entries numbers(int from, int to, int step = 1) {
  Entries e;
  // numbers(0, 300, 5) gives 0, 5, ..., 300: 61 entries, where entry k shows 5k.
  for (int n = from; n <= to; n += step) e.push_back({std::to_string(n), std::to_string(n)});
  return e;
}

using S = Section;
using M = SendMode;
using A = ArgumentRule;
using R = ReadbackRule;

// A list: its key, name, word, section, send mode, argument and read-back rules, whether the
// Read queries it, and its fixed entries.
Setting list(std::string_view key, std::string_view name, std::string_view word, Section section,
             SendMode send, ArgumentRule argument, ReadbackRule readback, bool read,
             Entries entries) {
  Setting s;
  s.key = key;
  s.name = name;
  s.word = word;
  s.section = section;
  s.send = send;
  s.argument = argument;
  s.readback = readback;
  s.read = read;
  s.entries = std::move(entries);
  return s;
}

// A list filled at start-up from an option file of the program directory.
Setting fileList(std::string_view key, std::string_view name, std::string_view word, SendMode send,
                 ArgumentRule argument, ReadbackRule readback, std::string_view file) {
  // File-filled rows carry no fixed entries, so EntriesOf gives them an empty list; their rules
  // (Position, AutoOff) work from the list's index or shown texts instead.
  Setting s = list(key, name, word, S::Receiver, send, argument, readback, true, {});
  s.options_file = file;
  return s;
}

// A value the receiver Read only asks for.
Setting queried(std::string_view key, std::string_view name, std::string_view word,
                ReadbackRule readback) {
  // QueryOnly with no argument: wire skips it and CommandFor gives nothing, but the Receiver Read
  // queries it.
  return list(key, name, word, S::Receiver, M::QueryOnly, A::None, readback, true, {});
}

// A button that starts an action on the receiver.
Setting action(std::string_view key, std::string_view name, std::string_view word,
               Section section) {
  return list(key, name, word, section, M::Action, A::None, R::None, false, {});
}

std::vector<Setting> build() {
  const Entries on_off = same({"On", "Off"});
  Setting input = list("cbo_input", "Input Source", "WP_Input[", S::Receiver, M::Waited,
                       A::TableValue, R::MatchValue, true, same({"Hdmi", "Vga"}));
  // Two entries for the single layout and three for the dual one; InputSetting finds this row as
  // the only one with dual_entries.
  input.dual_entries = same({"Hdmi1", "Hdmi2", "Vga"});
  // Table order is Read order. In the Receiver Read the TX identity comes first, so applyReadback
  // refills the input list before the input row's reply is matched. The Receiver Read asks 18
  // rows, the Projector Read 3 and the Picture Read 5; the three actions are never read.
  return {
      // The receiver Read, in this order.
      queried({}, "TX identity", "WP_IdentifyTx[", R::InputLayout),
      list("cbo_aspect", "Aspect", "WP_Aspect[", S::Receiver, M::Waited, A::TableValue,
           R::MatchValue, true,
           {{"Full", "Full"},
            {"16:9 TV", "16:9"},
            {"16:10 TV", "16:10"},
            {"4:3 TV", "4:3"},
            {"Keep Ratio", "Keep"}}),
      queried("lab_fw_ver_rx", "RX firmware version", "WP_Info[", R::Text),
      fileList("cbo_output", "Output Resolution", "WP_Output[", M::Waited, A::Position, R::Position,
               "output_reso.txt"),
      list("cbo_overscan_en", "Overscan Enable", "WP_OverscanEn[", S::Receiver, M::Waited,
           A::TrimmedText, R::MatchValue, true, same({"Yes", "No"})),
      list("cbo_overscan_h", "Overscan H%", "WP_OverscanH[", S::Receiver, M::NotWaited,
           A::TrimmedText, R::Position, true, numbers(0, 50)),
      list("cbo_overscan_v", "Overscan V%", "WP_OverscanV[", S::Receiver, M::NotWaited,
           A::TrimmedText, R::Position, true, numbers(0, 50)),
      list("cbo_audio_en", "Audio On/Off", "WP_AudioEn[", S::Receiver, M::Waited, A::TrimmedText,
           R::MatchValue, true, on_off),
      list("cbo_audio_hdmi", "Audio HDMI", "WP_AudioHdmi[", S::Receiver, M::Waited, A::TrimmedText,
           R::MatchValue, true, on_off),
      list("cbo_audio_lr", "Audio L/R", "WP_AudioLR[", S::Receiver, M::Waited, A::TrimmedText,
           R::MatchValue, true, on_off),
      fileList("cbo_standby", "Auto Off (sec.)", "WP_AutoOff[", M::NotWaited, A::AutoOff,
               R::AutoOff, "auto_off.txt"),
      list("cbo_disp_mode", "Display Mode", "WP_DisplayMode[", S::Receiver, M::Waited,
           A::TableValue, R::MatchValue, true,
           {{"DispSW AVon", "DispSWAVOn"},
            {"DispSW AVSW", "DispSWAVSW"},
            {"AV SW", "AVSW"},
            {"Always ON", "AlwaysOn"}}),
      list("cbo_display", "Display On/Off", "WP_Display[", S::Receiver, M::Waited, A::OnOff,
           R::MatchValue, true, on_off),
      input,
      list("cbo_hdcp_in", "Display HDCP", "WP_HdcpInput[", S::Receiver, M::Waited, A::TableValue,
           R::MatchValue, true,
           {{"Compliant", "HDCP"}, {"Noncompliant", "NotHDCP"}, {"Auto", "Auto"}}),
      fileList("cbo_in_prefer", "Input Resolution", "WP_InputPrefer[", M::Waited, A::Position,
               R::Position, "input_prefer.txt"),
      queried("lab_fw_ver_tx", "TX firmware version", "WP_InfoTx[", R::Text),
      list("cbo_baudrate", "ZENK TX Baudrate", "WP_BaudrateTx[", S::Receiver, M::Waited,
           A::TableValue, R::MatchValue, true, same({"9600", "115200"})),
      // Receiver actions.
      action("cmd_vga_auto", "VGA Auto Adjust Start", "WP_VgaAuto[", S::Receiver),
      action("cmd_sys_rst", "System Reset", "WP_SystemRst[", S::Receiver),
      // The projector controls' Read, in this order.
      list("cbo_projsw", "ProjSW Mode (sec.)", "WP_ProjSW[", S::Projector, M::NotWaited,
           A::TrimmedText, R::ProjSwPosition, true, numbers(0, 300, 5)),
      list("cbo_auto_on", "Auto Display On", "WP_AutoDispOn[", S::Projector, M::WaitedSilent,
           A::OnOff, R::MatchValue, true, on_off),
      list("cbo_auto_off", "Auto Display Off", "WP_AutoDispOff[", S::Projector, M::WaitedSilent,
           A::OnOff, R::MatchValue, true, on_off),
      // The picture Read, in this order.
      list("cbo_pic_bri", "Brightness", "WP_PictureBri[", S::Picture, M::NotWaited, A::TrimmedText,
           R::Position, true, numbers(0, 100)),
      list("cbo_pic_con", "Contrast", "WP_PictureCon[", S::Picture, M::NotWaited, A::TrimmedText,
           R::Position, true, numbers(0, 100)),
      list("cbo_pic_sat", "Saturation", "WP_PictureSat[", S::Picture, M::NotWaited, A::TrimmedText,
           R::Position, true, numbers(0, 100)),
      list("cbo_pic_hue", "Hue", "WP_PictureHue[", S::Picture, M::NotWaited, A::TrimmedText,
           R::Position, true, numbers(0, 100)),
      list("cbo_pic_sha", "Sharpness", "WP_PictureSha[", S::Picture, M::NotWaited, A::TrimmedText,
           R::Position, true, numbers(0, 100)),
      action("cmd_pic_rst", "Reset picture adjustments", "WP_PictureRst[", S::Picture),
  };
}

bool equalNoCase(std::string_view a, std::string_view b) {
  // Compares byte by byte through tolower, with unsigned char casts that keep negative char values
  // out of it.
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

// The name without a trailing note in parentheses: "Auto Off" of "Auto Off (sec.)".
std::string_view withoutNote(std::string_view name) {
  // Needs a closing parenthesis at the end and an opening " (" somewhere before it; rfind takes
  // the last one, so "A (b) (c)" gives "A (b)".
  if (name.empty() || name.back() != ')') return name;
  const auto open = name.rfind(" (");
  return open == std::string_view::npos ? name : name.substr(0, open);
}

// The position of the first entry whose value equals value exactly.
std::optional<int> matchValue(const Entries& entries, std::string_view value) {
  for (std::size_t i = 0; i < entries.size(); ++i)
    if (entries[i].sent == value) return static_cast<int>(i);
  return std::nullopt;
}

// A numeric reply's position: -1 clears the selection; beyond the list leaves it.
std::optional<int> position(std::int64_t p, int count) {
  // -1 passes through to clear the selection, and anything below -1 or at count and beyond gives
  // nothing. With count 51, 50 selects the last entry, 51 leaves the list as it is and -1 clears
  // it.
  if (p < -1 || p >= count) return std::nullopt;
  return static_cast<int>(p);
}

}  // namespace

const std::vector<Setting>& ReceiverSettings() {
  // Built on the first call and never changed afterwards, so pointers into it stay valid.
  static const std::vector<Setting> table = build();
  return table;
}

const Setting* FindSettingByKey(std::string_view key) {
  // An empty key matches nothing, so the TX identity row, whose key is empty, is never found by
  // key.
  if (key.empty()) return nullptr;
  for (const Setting& s : ReceiverSettings())
    if (s.key == key) return &s;
  return nullptr;
}

// Three passes, each over the whole table before the next: key, full name in any case, then name
// without its note. "auto off" fails the first two passes and matches "Auto Off (sec.)" in the
// third.
const Setting* FindSetting(std::string_view name_or_key) {
  if (const Setting* s = FindSettingByKey(name_or_key)) return s;
  for (const Setting& s : ReceiverSettings())
    if (equalNoCase(s.name, name_or_key)) return &s;
  for (const Setting& s : ReceiverSettings())
    if (equalNoCase(withoutNote(s.name), name_or_key)) return &s;
  return nullptr;
}

const Setting& InputSetting() {
  // Found once and kept. If no row has dual entries the lookup throws, and because the static was
  // then not initialized, the next call tries again.
  static const Setting& input = []() -> const Setting& {
    for (const Setting& s : ReceiverSettings())
      if (!s.dual_entries.empty()) return s;
    throw std::logic_error("the settings table has no input list");
  }();
  return input;
}

std::vector<const Setting*> ReadQueries(Section section) {
  std::vector<const Setting*> rows;
  // Keeps table order and skips rows whose read flag is unset, so actions are left out.
  for (const Setting& s : ReceiverSettings())
    if (s.section == section && s.read) rows.push_back(&s);
  return rows;
}

const ReadSection& ReadSectionOf(Section section) {
  // Listed in the order Section declares its values, because the lookup indexes by the enum's
  // numeric value.
  static constexpr ReadSection kSections[] = {
      {Section::Receiver, 0.05f, true, "ZENK Receiver Controls", "Receiver"},
      {Section::Picture, 0.1f, true, "Picture Adjustments", "Picture"},
      {Section::Projector, 0.1f, false, "Projector Controls", "Projector"},
  };
  return kSections[static_cast<int>(section)];
}

const Entries& EntriesOf(const Setting& s, InputLayout layout) {
  // Dual falls back to the fixed entries for rows without dual entries, which is every row but the
  // input list.
  return layout == InputLayout::Dual && !s.dual_entries.empty() ? s.dual_entries : s.entries;
}

std::vector<std::string> ShownTexts(const Entries& entries) {
  std::vector<std::string> texts;
  texts.reserve(entries.size());
  for (const Entry& e : entries) texts.push_back(e.shown);
  return texts;
}

std::optional<std::string> ArgumentFor(const Setting& s, int index, std::string_view shown,
                                       InputLayout layout) {
  if (index < 0) return std::nullopt;  // no entry chosen
  switch (s.argument) {
    case ArgumentRule::TableValue: {
      const Entries& e = EntriesOf(s, layout);
      // An index past the fixed entries gives nothing, as does any index for a row whose entries
      // are empty.
      if (index >= static_cast<int>(e.size())) return std::nullopt;
      return e[static_cast<std::size_t>(index)].sent;
    }
    case ArgumentRule::Position:
      return std::to_string(index);
    case ArgumentRule::TrimmedText:
      return Trim(shown);
    case ArgumentRule::OnOff:
      // Relies on "On" being the first entry, as it is in every list built from on_off.
      return std::string(index == 0 ? "On" : "Off");
    case ArgumentRule::AutoOff:
      return index == 0 ? std::string("0") : Trim(shown);
    case ArgumentRule::None:
      break;
  }
  return std::nullopt;
}

std::optional<std::string> CommandFor(const Setting& s, int index, std::string_view shown,
                                      InputLayout layout) {
  // An Action row's line ignores index and shown; QueryOnly rows never send.
  if (s.send == SendMode::Action) return ActionLine(s.word);
  if (s.send == SendMode::QueryOnly) return std::nullopt;
  auto argument = ArgumentFor(s, index, shown, layout);
  if (!argument) return std::nullopt;
  // Word, argument and terminator are joined: Overscan H% at index 25, shown "25", gives
  // "WP_OverscanH[25]$" + CR.
  return CommandLine(s.word, *argument);
}

std::string QueryFor(const Setting& s) { return QueryLine(s.word); }

std::optional<int> SelectionFor(const Setting& s, std::string_view value, int count,
                                const std::function<std::string(int)>& shown_at,
                                InputLayout layout) {
  switch (s.readback) {
    case ReadbackRule::MatchValue: {
      // The position must also fall inside the list's current count, so a table entry the list
      // does not hold is not chosen; with the dual layout and three entries listed, "Hdmi2"
      // selects 1.
      const auto i = matchValue(EntriesOf(s, layout), value);
      if (i && *i < count) return i;
      return std::nullopt;
    }
    case ReadbackRule::Position:
      // LenientNumber rounds the reply's decimal half to even, so a reply read as 2.5 selects
      // entry 2 and one read as 3.5 selects entry 4.
      return position(LenientNumber(value), count);
    case ReadbackRule::ProjSwPosition:
      // A reply read as 37 gives floor(37 / 5) = 7, the entry showing "35" in the ProjSW list.
      return position(ProjSwPosition(value), count);
    case ReadbackRule::AutoOff:
      // "0" always means the first entry, whatever its text.
      if (value == "0") return count > 0 ? std::optional<int>(0) : std::nullopt;
      // Other values must equal a shown text exactly, with no trimming or case folding; the first
      // match wins.
      for (int i = 0; i < count; ++i)
        if (shown_at(i) == value) return i;
      return std::nullopt;
    // These rules are not list selections, so they give nothing.
    case ReadbackRule::InputLayout:
    case ReadbackRule::Text:
    case ReadbackRule::None:
      break;
  }
  return std::nullopt;
}

std::optional<int> SelectionFor(const Setting& s, std::string_view value,
                                const std::vector<std::string>& shown, InputLayout layout) {
  // Adapts a vector of shown texts to the callback form, using its size as the count.
  return SelectionFor(
      s, value, static_cast<int>(shown.size()),
      [&shown](int i) { return shown[static_cast<std::size_t>(i)]; }, layout);
}

InputLayout LayoutFor(std::string_view identify_value) {
  // The match is exact, so "tx" or "TX " give the single layout.
  return identify_value == "TX" ? InputLayout::Dual : InputLayout::Single;
}

}  // namespace qx
