/*
 * Converts between three forms of a byte string: hex text in upper-case two-digit groups, each
 * followed by a space; raw bytes in a CodecBuf; and display text, where CR and any other byte
 * outside 32..126 show as placeholder characters. The display form loses those hidden bytes.
 * ExtractOnCtrl and ExtractOffCtrl therefore copy them first, in order, into the on or off control
 * store, and TextToHex later puts them back at the placeholders. Functions taking text by
 * non-const reference rewrite it to its trimmed or normalised form.
 */
#include "codec/hex_codec.h"

#include "format/text.h"

namespace qx {

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";
constexpr auto kCrByte = static_cast<std::uint8_t>(kCr);

// Upper case only: callers upper-case through NormalizeHex first, and digitValue assumes such a
// digit.
bool isHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }

std::uint8_t digitValue(char c) {
  return static_cast<std::uint8_t>(c <= '9' ? c - '0' : c - 'A' + 10);
}

void appendHex(std::string& out, std::uint8_t b) {
  out += kHexDigits[b >> 4];
  out += kHexDigits[b & 0x0F];
  out += ' ';
}

// Calls f(value) for each group of a normalised hex text ("50 0D ").
template <class F>
void forEachGroup(const std::string& normalised, F f) {
  // Groups are three characters apart, two digits and a space; an empty, rejected text gives no
  // calls.
  for (std::size_t i = 0; i + 1 < normalised.size(); i += 3)
    f(static_cast<std::uint8_t>(digitValue(normalised[i]) << 4 | digitValue(normalised[i + 1])));
}

// Keeps a length within 0..cap, so a negative or oversized len never indexes past the buffer.
std::int16_t clampedLen(std::int16_t len, std::size_t cap) {
  if (len < 0) return 0;
  return static_cast<std::size_t>(len) > cap ? static_cast<std::int16_t>(cap) : len;
}

void extract(std::string& hex, CtrlStore& store, CodecBuf& buf, std::int16_t& len) {
  HexToBytes(hex, buf, len);
  store.len = 0;
  for (std::int16_t i = 0; i < clampedLen(len, buf.size()); ++i) {
    const std::uint8_t b = buf[static_cast<std::size_t>(i)];
    // CR is among the bytes stored, and they keep the order in which they occur.
    if (b < 32 || b > 126) store.bytes[static_cast<std::size_t>(store.len++)] = b;
  }
}

}  // namespace

// Returns "" for an empty text, for any character other than spaces and hex digits, or for a group
// of three digits. Example: "d 0a  5" becomes "0D 0A 05 ".
std::string NormalizeHex(std::string& text) {
  text = Trim(text, " ");
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  if (text.empty()) return {};
  std::string out;
  out.reserve(text.size() + text.size() / 2 + 3);
  int digits = 0;  // digits of the current group
  for (char c : text) {
    if (c == ' ') {
      // Runs of spaces count as one separator; a one-digit group gets its leading zero.
      if (digits == 1) out.insert(out.size() - 1, 1, '0');
      if (digits != 0) out += ' ';
      digits = 0;
    } else if (isHexDigit(c)) {
      if (++digits == 3) return {};
      out += c;
    } else {
      return {};
    }
  }
  // The trimmed text ends with a digit: complete the last group.
  if (digits == 1) out.insert(out.size() - 1, 1, '0');
  out += ' ';
  return out;
}

void HexToBytes(std::string& text, CodecBuf& buf, std::int16_t& len) {
  len = 0;
  text = Trim(text, " ");
  if (text.empty()) return;
  text = NormalizeHex(text);
  forEachGroup(text, [&](std::uint8_t v) {
    // Groups beyond the buffer's size are dropped, and an invalid text leaves len at 0.
    if (static_cast<std::size_t>(len) < buf.size()) buf[static_cast<std::size_t>(len++)] = v;
  });
}

std::string BytesToHex(const CodecBuf& buf, std::int16_t len) {
  std::string out;
  const std::int16_t n = clampedLen(len, buf.size());
  for (std::int16_t i = 0; i < n; ++i) appendHex(out, buf[static_cast<std::size_t>(i)]);
  return out;
}

std::string HexToText(std::string& text) {
  text = Trim(text, " ");
  if (text.empty()) return {};
  text = NormalizeHex(text);
  std::string out;
  forEachGroup(text, [&](std::uint8_t v) {
    // Every hidden byte other than CR shows as the same placeholder, so only a control store lets
    // TextToHex restore it.
    if (v == kCrByte)
      out += kCrPlaceholder;
    else if (v >= 32 && v <= 126)
      out += static_cast<char>(v);
    else
      out += kOtherPlaceholder;
  });
  return out;
}

std::string TextToHex(const std::string& text, DisplayCommand which, const CtrlStores& stores) {
  if (text.empty()) return {};
  const CtrlStore& store = which == kDisplayOn ? stores.on_ctrl : stores.off_ctrl;
  const std::int16_t count = clampedLen(store.len, store.bytes.size());
  const bool ends_with_cr =
      count > 0 && store.bytes[static_cast<std::size_t>(count - 1)] == kCrByte;
  std::string out;
  out.reserve(text.size() * 3);
  std::size_t k = 0;  // next store entry
  for (std::size_t j = 0; j < text.size(); ++j) {
    const char c = text[j];
    std::uint8_t b = static_cast<std::uint8_t>(c);
    // Either placeholder takes the next store byte, and a final placeholder becomes CR when the
    // store ends in CR. Example: with a store of 1B 0D, the text placeholder, A, B, placeholder
    // gives "1B 41 42 0D ".
    if (c == kOtherPlaceholder || c == kCrPlaceholder) {
      if (j + 1 == text.size() && ends_with_cr) {
        b = kCrByte;
      } else {
        // If the text has more placeholders than the store can hold, the whole result is empty.
        if (k >= store.bytes.size()) return {};
        b = store.bytes[k];
      }
      ++k;
    }
    appendHex(out, b);
  }
  return out;
}

void ExtractOnCtrl(std::string& disp_on_hex, CtrlStores& stores, CodecBuf& buf, std::int16_t& len) {
  extract(disp_on_hex, stores.on_ctrl, buf, len);
}

void ExtractOffCtrl(std::string& disp_off_hex, CtrlStores& stores, CodecBuf& buf,
                    std::int16_t& len) {
  extract(disp_off_hex, stores.off_ctrl, buf, len);
}

}  // namespace qx
