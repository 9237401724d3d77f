#include "ctl/settings.h"

#include <algorithm>
#include <cctype>

#include "codec/hex_codec.h"
#include "link/reply_frame.h"
#include "projector/display_commands.h"
#include "projector/port_settings.h"
#include "receiver/vocabulary.h"

namespace qx::ctl {

namespace {

constexpr const char* kReceiverSection = "ZENK Receiver Controls";
constexpr const char* kPictureSection = "Picture Adjustments";
constexpr const char* kProjectorSection = "Projector Command Settings";
constexpr const char* kProjectorControlsSection = "Projector Controls";

// The window's pauses after each query of its Read loops.
constexpr float kReceiverReadPause = 0.05f;
constexpr float kPictureReadPause = 0.1f;
constexpr float kProjectorReadPause = 0.1f;

std::vector<Entry> fromTable(const ValueTable& table) {
  std::vector<Entry> out;
  for (const Choice& c : table) out.push_back({std::string(c.shown), std::string(c.sent)});
  return out;
}

std::vector<Entry> numbers(int first, int last, int step) {
  std::vector<Entry> out;
  for (int n = first; n <= last; n += step) out.push_back({std::to_string(n), std::to_string(n)});
  return out;
}

std::vector<Entry> same(std::initializer_list<const char*> texts) {
  std::vector<Entry> out;
  for (const char* t : texts) out.push_back({t, t});
  return out;
}

Setting list(std::string name, const char* section, int ctrl_word, Send send, Match match,
             Entries source, std::vector<Entry> fixed = {}) {
  Setting s;
  s.name = std::move(name);
  s.section = section;
  s.word = CtrlWord(ctrl_word);
  s.send = send;
  s.match = match;
  s.source = source;
  s.fixed = std::move(fixed);
  s.read_pause_s = ctrl_word >= ctrl::kProjSW ? kProjectorReadPause : kReceiverReadPause;
  return s;
}

Setting picture(std::string name, int pic_word) {
  Setting s;
  s.name = std::move(name);
  s.section = kPictureSection;
  s.word = PicWord(pic_word);
  s.send = Send::NotWaited;
  s.match = Match::Position;
  s.fixed = numbers(0, 100, 1);
  s.read_pause_s = kPictureReadPause;
  return s;
}

Setting portField(std::string name, PortField field, std::vector<Entry> fixed) {
  Setting s;
  s.name = std::move(name);
  s.section = kProjectorSection;
  s.word = kDisplaySetWord;
  s.kind = Kind::PortField;
  s.field = field;
  s.fixed = std::move(fixed);
  s.read_pause_s = kProjectorReadPause;
  return s;
}

Setting displayCommand(std::string name, const char* word) {
  Setting s;
  s.name = std::move(name);
  s.section = kProjectorSection;
  s.word = word;
  s.kind = Kind::DisplayCommand;
  s.source = Entries::None;
  s.read_pause_s = kProjectorReadPause;
  return s;
}

std::vector<Setting> makeSettings() {
  using enum Send;
  const char* R = kReceiverSection;
  std::vector<Setting> v = {
      list("Input Source", R, ctrl::kInput, Waited, Match::Exact, Entries::Input),
      list("Input Resolution", R, ctrl::kInputPrefer, Waited, Match::Position,
           Entries::InPreferFile),
      list("Output Resolution", R, ctrl::kOutput, Waited, Match::Position, Entries::OutputFile),
      list("Aspect", R, ctrl::kAspect, Waited, Match::Exact, Entries::Fixed,
           fromTable(AspectTable())),
      list("Overscan Enable", R, ctrl::kOverscanEn, Waited, Match::Exact, Entries::Fixed,
           fromTable(OverscanEnTable())),
      list("Overscan H%", R, ctrl::kOverscanH, NotWaited, Match::Position, Entries::Fixed,
           numbers(0, 50, 1)),
      list("Overscan V%", R, ctrl::kOverscanV, NotWaited, Match::Position, Entries::Fixed,
           numbers(0, 50, 1)),
      list("ZENK TX Baudrate", R, ctrl::kBaudrateTx, Waited, Match::Exact, Entries::Fixed,
           fromTable(BaudrateTable())),
      list("Display Mode", R, ctrl::kDisplayMode, Waited, Match::Exact, Entries::Fixed,
           fromTable(DisplayModeTable())),
      list("Display On/Off", R, ctrl::kDisplay, Waited, Match::Exact, Entries::Fixed,
           fromTable(OnOffTable())),
      list("Display HDCP", R, ctrl::kHdcpInput, Waited, Match::Exact, Entries::Fixed,
           fromTable(HdcpTable())),
      list("Auto Off", R, ctrl::kAutoOff, NotWaited, Match::AutoOff, Entries::AutoOffFile),
      list("Audio On/Off", R, ctrl::kAudioEn, Waited, Match::Exact, Entries::Fixed,
           fromTable(OnOffTable())),
      list("Audio HDMI", R, ctrl::kAudioHdmi, Waited, Match::Exact, Entries::Fixed,
           fromTable(OnOffTable())),
      list("Audio L/R", R, ctrl::kAudioLR, Waited, Match::Exact, Entries::Fixed,
           fromTable(OnOffTable())),
      picture("Brightness", pic::kBrightness),
      picture("Contrast", pic::kContrast),
      picture("Saturation", pic::kSaturation),
      picture("Hue", pic::kHue),
      picture("Sharpness", pic::kSharpness),
      portField("Projector Baud Rate", PortField::Baud,
                same({"2400", "9600", "19200", "38400", "56000", "57600", "115200"})),
      portField("Projector Data Bit", PortField::DataBits, same({"5", "6", "7", "8"})),
      portField("Projector Parity", PortField::Parity,
                {{"None", "N"}, {"Odd", "O"}, {"Even", "E"}, {"Mark", "M"}, {"Space", "S"}}),
      portField("Projector Stop Bit", PortField::StopBits, same({"1", "1.5", "2"})),
      displayCommand("Projector Display On", kDisplayOnWord),
      displayCommand("Projector Display Off", kDisplayOffWord),
      list("Auto Display On", kProjectorControlsSection, ctrl::kAutoDispOn, Waited, Match::Exact,
           Entries::Fixed, fromTable(OnOffTable())),
      list("Auto Display Off", kProjectorControlsSection, ctrl::kAutoDispOff, Waited, Match::Exact,
           Entries::Fixed, fromTable(OnOffTable())),
      list("ProjSW Mode", kProjectorControlsSection, ctrl::kProjSW, NotWaited, Match::ProjSw,
           Entries::Fixed, numbers(0, 300, 5)),
  };
  return v;
}

std::string_view trimmed(std::string_view t) {
  while (!t.empty() && (t.front() == ' ' || t.front() == '\t')) t.remove_prefix(1);
  while (!t.empty() && (t.back() == ' ' || t.back() == '\t')) t.remove_suffix(1);
  return t;
}

std::vector<Entry> fileEntries(const std::vector<std::string>& items) {
  std::vector<Entry> out;
  for (std::size_t i = 0; i < items.size(); ++i) out.push_back({items[i], std::to_string(i)});
  return out;
}

}  // namespace

std::string Visible(std::string_view bytes) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string s;
  for (char ch : bytes) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == '\\')
      s += "\\\\";
    else if (c == '\r')
      s += "\\r";
    else if (c == '\n')
      s += "\\n";
    else if (c == '\t')
      s += "\\t";
    else if (c >= 32 && c <= 126)
      s.push_back(ch);
    else {
      s += "\\x";
      s.push_back(kHex[c >> 4]);
      s.push_back(kHex[c & 15]);
    }
  }
  return s;
}

bool SameText(std::string_view a, std::string_view b) {
  a = trimmed(a);
  b = trimmed(b);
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
  for (const Setting& s : AllSettings())
    if (SameText(s.name, name)) return &s;
  return nullptr;
}

std::vector<Entry> EntriesOf(const Setting& s, const ListSources& src) {
  switch (s.source) {
    case Entries::Fixed:
      return s.fixed;
    case Entries::Input:
      if (src.single_hdmi) return fromTable(InputTable(*src.single_hdmi));
      return same({"Hdmi", "Hdmi1", "Hdmi2", "Vga"});
    case Entries::AutoOffFile: {
      std::vector<Entry> out;
      for (std::size_t i = 0; i < src.auto_off.size(); ++i)
        out.push_back({src.auto_off[i], AutoOffArgument(static_cast<int>(i), src.auto_off[i])});
      return out;
    }
    case Entries::InPreferFile:
      return fileEntries(src.input_prefer);
    case Entries::OutputFile:
      return fileEntries(src.output_reso);
    case Entries::None:
      break;
  }
  return {};
}

std::optional<std::size_t> FindEntry(const std::vector<Entry>& entries, std::string_view value) {
  for (std::size_t i = 0; i < entries.size(); ++i)
    if (SameText(entries[i].shown, value)) return i;
  return std::nullopt;
}

std::optional<std::string> ShownForReply(const Setting& s, const ListSources& src,
                                         std::string_view value) {
  const std::vector<Entry> entries = EntriesOf(s, src);
  std::optional<std::int64_t> pos;
  switch (s.match) {
    case Match::Exact:
      for (std::size_t i = 0; i < entries.size(); ++i)
        if (entries[i].sent == value) pos = static_cast<std::int64_t>(i);
      break;
    case Match::Position:
      pos = LenientNumber(value);
      break;
    case Match::ProjSw:
      pos = ProjSwPosition(value);
      break;
    case Match::AutoOff:
      if (value == "0") {
        pos = 0;
      } else {
        for (std::size_t i = 0; i < entries.size() && !pos; ++i)
          if (entries[i].shown == value) pos = static_cast<std::int64_t>(i);
      }
      break;
  }
  if (!pos || *pos < 0 || *pos >= static_cast<std::int64_t>(entries.size())) return std::nullopt;
  return entries[static_cast<std::size_t>(*pos)].shown;
}

std::string ArgumentFor(const Setting&, const std::vector<Entry>& entries, std::size_t index) {
  return entries.at(index).sent;
}

std::string DisplayHex(std::string_view bytes) {
  CodecBuf buf{};
  std::string hex;
  // BytesToHex works on the window's 75-byte buffer; longer strings go through in pieces.
  for (std::size_t at = 0; at < bytes.size(); at += kCodecBufSize) {
    const std::size_t n = std::min(kCodecBufSize, bytes.size() - at);
    for (std::size_t i = 0; i < n; ++i) buf[i] = static_cast<std::uint8_t>(bytes[at + i]);
    hex += BytesToHex(buf, static_cast<std::int16_t>(n));
  }
  if (!hex.empty() && hex.back() == ' ') hex.pop_back();
  return hex;
}

std::optional<std::string> DisplayBytes(std::string_view hex) {
  std::string text(hex);
  const std::string normal = NormalizeHex(text);
  if (normal.empty()) return std::nullopt;
  std::string bytes;
  for (std::size_t i = 0; i + 1 < normal.size(); i += 3)
    bytes.push_back(static_cast<char>(std::stoi(normal.substr(i, 2), nullptr, 16)));
  return bytes;
}

std::size_t MaxDisplayBytes(const Setting& s) {
  // word + two-digit count + "," + bytes + terminator within the 75-byte buffer.
  return kCodecBufSize - s.word.size() - 2 - 1 - kReplyTerminator.size();
}

std::string DisplayLine(const Setting& s, std::string_view bytes) {
  return s.word + std::to_string(bytes.size()) + "," + std::string(bytes) +
         std::string(kReplyTerminator);
}

}  // namespace qx::ctl
