/*
 * Converts the projector's serial port settings between the page's four lists, the window's form
 * values and the receiver's WP_DisplaySet command. Choosing a list entry writes its value into
 * WindowState. sendSettings formats those values into a command line. readSettings parses a reply
 * by position back into WindowState, then showSettings moves the lists to match. List positions
 * line up with the entries of the choice tables, so an index and its value convert through indexOf
 * and valueAt.
 */
#include "projector/port_settings.h"

#include <array>
#include <charconv>
#include <cmath>

#include "format/lenient_number.h"
#include "receiver/vocabulary.h"

namespace qx {

namespace {

// ASCII-only upper-casing: the result does not depend on the locale, and bytes outside a–z pass
// unchanged.
std::string upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

// The position of the entry that stands for v, or -1. (Parities compare as std::string.)
template <class V, std::size_t N, class T>
int indexOf(const PortChoice<V> (&choices)[N], const T& v) {
  for (std::size_t i = 0; i < N; ++i)
    if (choices[i].value == v) return static_cast<int>(i);
  return -1;
}

// The value at position i of a port list, or nothing outside it.
template <class V, std::size_t N>
std::optional<V> valueAt(const PortChoice<V> (&choices)[N], int i) {
  // Any index outside the list, negative included, yields nothing, so a select handler then leaves
  // its form value as it was.
  if (i < 0 || i >= static_cast<int>(N)) return std::nullopt;
  return choices[i].value;
}

}  // namespace

std::string StopBitsText(float stopbits) {
  // Fixed notation, shortest digits that read back as the same float, '.' in every locale.
  std::array<char, 64> buf{};
  const auto r =
      std::to_chars(buf.data(), buf.data() + buf.size(), stopbits, std::chars_format::fixed);
  if (r.ec != std::errc()) return "0";
  return std::string(buf.data(), r.ptr);
}

std::string PortSettingsLine(std::int32_t baud, std::int16_t databits, const std::string& parity,
                             float stopbits) {
  // Only the first letter of the trimmed, upper-cased parity is sent: " none" and "NONE" both give
  // "N", and an empty parity gives an empty field.
  const std::string p = upper(Trim(parity));
  return CommandLine(kDisplaySetWord, std::to_string(baud) + "," + std::to_string(databits) + "," +
                                          p.substr(0, 1) + "," + StopBitsText(stopbits));
}

std::optional<PortReading> ParsePortArgument(const std::string& arg) {
  const auto comma = arg.find(',');
  if (comma == std::string::npos) return std::nullopt;
  const std::int64_t baud =
      RoundHalfEvenToInt(LenientDecimal(std::string_view(arg).substr(0, comma)));
  if (baud < INT32_MIN || baud > INT32_MAX) return std::nullopt;
  PortReading r;
  r.baud = static_cast<std::int32_t>(baud);
  // One character each for the data bits and the parity letter, the rest is the stop bits.
  const char d = comma + 1 < arg.size() ? arg[comma + 1] : ' ';
  // A missing or non-digit character gives 0 data bits.
  r.databits = static_cast<std::int16_t>(d >= '0' && d <= '9' ? d - '0' : 0);
  if (comma + 3 < arg.size()) {
    // The letters follow the order of kParityChoices, so 'N' at 0 picks "NONE" and 'S' at 4 picks
    // "SPACE"; lower-case letters match nothing.
    static constexpr std::string_view kLetters = "NOEMS";
    const auto k = kLetters.find(arg[comma + 3]);
    if (k != std::string_view::npos) r.parity = kParityChoices[k].value;
  }
  // Stop bits must equal a list text exactly; anything else, such as "1.50", leaves stopbits
  // empty.
  const std::string stop = comma + 5 <= arg.size() ? arg.substr(comma + 5) : std::string();
  if (stop == "1") r.stopbits = 1.0f;
  if (stop == "1.5") r.stopbits = 1.5f;
  if (stop == "2") r.stopbits = 2.0f;
  return r;
}

PortSettings::PortSettings(PageContext& ctx, Label& notice)
    : ctx_(ctx),
      notice_(notice),
      baud_list_(ctx.form.combo("cbo_proj_baudrate")),
      databits_list_(ctx.form.combo("cbo_proj_databit")),
      parity_list_(ctx.form.combo("cbo_proj_parity")),
      stopbits_list_(ctx.form.combo("cbo_proj_stopbit")) {
  WindowState& s = ctx.state;
  // Choosing an entry only records its value; nothing is sent until the frame's Send.
  baud_list_.onSelect([this, &s] {
    if (auto v = valueAt(kBaudChoices, baud_list_.selectedIndex())) s.proj_baud = *v;
  });
  databits_list_.onSelect([this, &s] {
    if (auto v = valueAt(kDataBitsChoices, databits_list_.selectedIndex())) s.proj_databits = *v;
  });
  parity_list_.onSelect([this, &s] {
    if (auto v = valueAt(kParityChoices, parity_list_.selectedIndex())) s.proj_parity = *v;
  });
  stopbits_list_.onSelect([this, &s] {
    if (auto v = valueAt(kStopBitsChoices, stopbits_list_.selectedIndex())) s.proj_stopbits = *v;
  });
  ctx.form.button("cmd_send_port").onClick([this] { sendSettings(); });
  ctx.form.button("cmd_read_port").onClick([this] { readSettings(); });
}

void PortSettings::showSettings() {
  const WindowState& s = ctx_.state;
  auto select = [](ComboBox& list, int index) {
    if (index >= 0) list.setSelectedIndex(index);
  };
  select(baud_list_, indexOf(kBaudChoices, s.proj_baud));
  select(databits_list_, indexOf(kDataBitsChoices, s.proj_databits));
  // Parity is trimmed and upper-cased first, so a stored " odd" still selects "ODD".
  select(parity_list_, indexOf(kParityChoices, upper(Trim(s.proj_parity))));
  select(stopbits_list_, indexOf(kStopBitsChoices, s.proj_stopbits));
}

void PortSettings::selectDefaults() {
  // Each selection raises its list's event, which records the value.
  baud_list_.setSelectedIndex(indexOf(kBaudChoices, kDefaultBaud));
  databits_list_.setSelectedIndex(indexOf(kDataBitsChoices, kDefaultDataBits));
  // kDefaultParity is wrapped in std::string so the match compares text, not two pointers; each
  // default is present in its table, so no index here is -1.
  parity_list_.setSelectedIndex(indexOf(kParityChoices, std::string(kDefaultParity)));
  stopbits_list_.setSelectedIndex(indexOf(kStopBitsChoices, kDefaultStopBits));
}

bool PortSettings::sendSettings() {
  const WindowState& s = ctx_.state;
  const auto reply = ctx_.link.sendCommand(
      PortSettingsLine(s.proj_baud, s.proj_databits, s.proj_parity, s.proj_stopbits));
  if (!reply) ctx_.link.showNotice(notice_, kSendFailText);
  return reply.has_value();
}

bool PortSettings::readSettings() {
  Link& link = ctx_.link;
  const auto reply = link.sendCommand(QueryLine(kDisplaySetWord));
  std::optional<PortReading> r;
  if (reply) {
    if (const auto arg = QueryReplyValue(kDisplaySetWord, *reply)) r = ParsePortArgument(*arg);
  }
  // Returning whether a reply came lets a caller tell a silent link from an unusable answer.
  if (!r) {
    ctx_.link.showNotice(notice_, kReadFailText);
    return reply.has_value();
  }
  WindowState& s = ctx_.state;
  // Baud and data bits are always taken, even when they were read as 0; parity and stop bits are
  // taken only when recognised.
  s.proj_baud = r->baud;
  s.proj_databits = r->databits;
  if (r->parity) s.proj_parity = *r->parity;
  if (r->stopbits) s.proj_stopbits = *r->stopbits;
  showSettings();
  return true;
}

}  // namespace qx
