/*
 * Edits and transfers the projector's display-on and display-off commands. The commands live in
 * the shared WindowState as hex, with cmd_format naming the format in force; the boxes are a view
 * of them: takeCommands copies boxes to state, showCommands copies state to boxes and rebuilds the
 * control byte stores that text placeholders stand for. sendCommand and readCommand move one
 * command through the buf_/len_ work space, and sendAll and readAll handle the port settings first
 * and both commands only after those were answered.
 */
#include "projector/display_commands.h"

#include <algorithm>

#include "format/lenient_number.h"
#include "receiver/vocabulary.h"

namespace qx {

namespace {

std::string wordOf(DisplayCommand which) {
  return which == kDisplayOn ? kDisplayOnWord : kDisplayOffWord;
}

}  // namespace

bool DisplayLineFits(DisplayCommand which, std::size_t n) {
  // Word, decimal count, comma, the n bytes, and three for "]$" and CR. Example: display on (a
  // 13-character word) with n = 10 needs 13 + 2 + 1 + 10 + 3 = 29 bytes.
  const std::size_t line = wordOf(which).size() + std::to_string(n).size() + 1 + n + 3;
  return line <= kCodecBufSize;
}

std::optional<DisplayBytesSpan> LocateDisplayBytes(std::string_view word, std::string_view reply,
                                                   std::size_t received) {
  const auto arg = QueryReplyValue(word, reply);
  if (!arg) return std::nullopt;
  const auto comma = arg->find(',');
  if (comma == std::string::npos) return std::nullopt;
  // Only the text before the first comma is the count, so commas among the bytes do not disturb
  // it; a fractional count rounds half to even.
  const std::int64_t n =
      RoundHalfEvenToInt(LenientDecimal(std::string_view(*arg).substr(0, comma)));
  DisplayBytesSpan span;
  // The raw reply is taken to begin with word. Example: a 13-character word and the value "3,..."
  // (comma at index 1) give start 15.
  span.start = word.size() + comma + 1;
  // A count of 0 or less leaves a span of no bytes, still a successful read. Testing start first
  // keeps received - start from wrapping; with received 18 and start 15, a count of 3 fits and 4
  // fails.
  if (n > 0) {
    // A count beyond the bytes received (or beyond the buffer) is a failed read.
    if (span.start > received || static_cast<std::uint64_t>(n) > received - span.start)
      return std::nullopt;
    span.count = static_cast<std::size_t>(n);
  }
  return span;
}

DisplayCommands::DisplayCommands(PageContext& ctx, CtrlStores& stores, PortSettings& port,
                                 Label& notice)
    : ctx_(ctx),
      stores_(stores),
      port_(port),
      notice_(notice),
      on_{ctx.form.text("txt_proj_disp_on_text"), ctx.form.text("txt_proj_disp_on_hex"),
          ctx.form.button("cmd_cr_disp_on")},
      off_{ctx.form.text("txt_proj_disp_off_text"), ctx.form.text("txt_proj_disp_off_hex"),
           ctx.form.button("cmd_cr_disp_off")},
      send_button_(ctx.form.button("cmd_proj_send")),
      read_button_(ctx.form.button("cmd_proj_read")) {
  Form& f = ctx.form;
  f.option("opt_cmd_fmt_0").onClick([this] { setFormat(CommandFormat::Text); });
  f.option("opt_cmd_fmt_1").onClick([this] { setFormat(CommandFormat::Hex); });
  on_.cr.onClick([this] { appendCarriageReturn(kDisplayOn); });
  off_.cr.onClick([this] { appendCarriageReturn(kDisplayOff); });
  send_button_.onClick([this] { sendAll(); });
  read_button_.onClick([this] { readAll(); });
  f.button("cmd_send_disp_on").onClick([this] { sendCommand(kDisplayOn); });
  f.button("cmd_send_disp_off").onClick([this] { sendCommand(kDisplayOff); });
  f.button("cmd_read_disp_on").onClick([this] { readCommand(kDisplayOn); });
  f.button("cmd_read_disp_off").onClick([this] { readCommand(kDisplayOff); });
}

DisplayCommands::Boxes& DisplayCommands::boxesOf(DisplayCommand which) {
  return which == kDisplayOn ? on_ : off_;
}

void DisplayCommands::takeCommands() {
  WindowState& s = ctx_.state;
  switch (s.cmd_format) {
    case CommandFormat::Text:
      s.disp_on_hex = TextToHex(on_.text.text(), kDisplayOn, stores_);
      s.disp_off_hex = TextToHex(off_.text.text(), kDisplayOff, stores_);
      break;
    case CommandFormat::Hex: {
      // Works on copies of the box text, so the boxes stay as typed even when the hex is
      // normalised or rejected.
      std::string on = on_.hex.text();
      std::string off = off_.hex.text();
      s.disp_on_hex = NormalizeHex(on);
      s.disp_off_hex = NormalizeHex(off);
      break;
    }
  }
}

void DisplayCommands::showCommands() {
  WindowState& s = ctx_.state;
  on_.text.setText(HexToText(s.disp_on_hex));
  off_.text.setText(HexToText(s.disp_off_hex));
  on_.hex.setText(s.disp_on_hex);
  off_.hex.setText(s.disp_off_hex);
  // Rebuilding the stores uses buf_ and len_ as work space and overwrites them.
  ExtractOnCtrl(s.disp_on_hex, stores_, buf_, len_);
  ExtractOffCtrl(s.disp_off_hex, stores_, buf_, len_);
}

void DisplayCommands::setFormat(CommandFormat format) {
  WindowState& s = ctx_.state;
  if (s.loaded) {
    // Convert from the format in force; the boxes of that format keep their text as typed.
    takeCommands();
    // Only the boxes of the format being left are read; the other format's boxes are refilled, and
    // leaving Hex also rebuilds the stores the new text's placeholders point into.
    if (s.cmd_format == CommandFormat::Text) {
      on_.hex.setText(s.disp_on_hex);
      off_.hex.setText(s.disp_off_hex);
    } else {
      on_.text.setText(HexToText(s.disp_on_hex));
      off_.text.setText(HexToText(s.disp_off_hex));
      ExtractOnCtrl(s.disp_on_hex, stores_, buf_, len_);
      ExtractOffCtrl(s.disp_off_hex, stores_, buf_, len_);
    }
  }
  s.cmd_format = format;
  const bool text = format == CommandFormat::Text;
  for (Boxes* b : {&on_, &off_}) {
    b->text.setVisible(text);
    b->cr.setVisible(text);
    b->hex.setVisible(!text);
  }
}

void DisplayCommands::appendCarriageReturn(DisplayCommand which) {
  CtrlStore& store = which == kDisplayOn ? stores_.on_ctrl : stores_.off_ctrl;
  // A negative length or a full store ignores the press, so the text never gains a placeholder
  // without a byte behind it.
  if (store.len < 0 || static_cast<std::size_t>(store.len) >= store.bytes.size()) return;
  TextBox& box = boxesOf(which).text;
  box.setText(box.text() + kCrPlaceholder);
  store.bytes[static_cast<std::size_t>(store.len++)] = static_cast<std::uint8_t>(kCr);
}

bool DisplayCommands::sendCommand(DisplayCommand which) {
  WindowState& s = ctx_.state;
  const std::string hex = which == kDisplayOn ? s.disp_on_hex : s.disp_off_hex;
  const std::size_t n = hex.size() / 3;
  if (!DisplayLineFits(which, n)) {
    // Never cut a command: one that does not fit the line buffer is not sent at all.
    ctx_.link.showNotice(notice_, kSendFailText);
    return false;
  }
  // The word, count and terminator hold no placeholders, so no store plays a part.
  std::string line = TextToHex(wordOf(which) + std::to_string(n) + ",", which, stores_) + hex +
                     TextToHex(std::string(kTerminator), which, stores_);
  // The whole line becomes bytes in buf_; a negative len_ is sent as no bytes.
  HexToBytes(line, buf_, len_);
  const auto end = buf_.begin() + static_cast<std::ptrdiff_t>(len_ > 0 ? len_ : 0);
  const bool answered = ctx_.link.sendBytes(Bytes(buf_.begin(), end)).has_value();
  if (!answered) ctx_.link.showNotice(notice_, kSendFailText);
  return answered;
}

bool DisplayCommands::readCommand(DisplayCommand which) {
  WindowState& s = ctx_.state;
  Link& link = ctx_.link;
  const std::string word = wordOf(which);
  const auto reply = link.sendCommand(QueryLine(word));
  const ReceiveState& raw = link.received();
  // Bounded by both the count and the buffer's size, so a span never indexes past the stored
  // bytes.
  const std::size_t received = std::min(raw.byteCount(), raw.bytes().size());
  const auto span = reply ? LocateDisplayBytes(word, *reply, received) : std::nullopt;
  if (!span) {
    link.showNotice(notice_, kReadFailText);
    // True when a reply came but was unusable; state and boxes are left as they were.
    return reply.has_value();
  }
  // The bytes are taken from the raw reply bytes, so commas, "]$" and carriage returns inside
  // the command are kept.
  const auto first = raw.bytes().begin() + static_cast<std::ptrdiff_t>(span->start);
  std::copy(first, first + static_cast<std::ptrdiff_t>(span->count), buf_.begin());
  // buf_ and len_ now hold the command alone; the state's hex, both boxes and this command's store
  // are rebuilt from them.
  len_ = static_cast<std::int16_t>(span->count);
  std::string& hex = which == kDisplayOn ? s.disp_on_hex : s.disp_off_hex;
  hex = BytesToHex(buf_, len_);
  Boxes& b = boxesOf(which);
  b.text.setText(HexToText(hex));
  b.hex.setText(hex);
  if (which == kDisplayOn)
    ExtractOnCtrl(hex, stores_, buf_, len_);
  else
    ExtractOffCtrl(hex, stores_, buf_, len_);
  return true;
}

void DisplayCommands::sendAll() {
  WindowState& s = ctx_.state;
  Link& link = ctx_.link;
  takeCommands();
  if (s.cmd_format == CommandFormat::Hex) {
    // A valid entry shows normalised, an invalid one is emptied.
    on_.hex.setText(s.disp_on_hex);
    off_.hex.setText(s.disp_off_hex);
  }
  // On any failure nothing is sent, not even the port settings.
  if (s.disp_on_hex.empty() || s.disp_off_hex.empty() ||
      !DisplayLineFits(kDisplayOn, s.disp_on_hex.size() / 3) ||
      !DisplayLineFits(kDisplayOff, s.disp_off_hex.size() / 3)) {
    ctx_.sv.msgbox.show(kCommandWrongText, MsgButtons::Ok, MsgIcon::Error);
    return;
  }
  // Disabling and pumping events lets the change show during the blocking transfers; the button is
  // enabled again on every path.
  send_button_.setEnabled(false);
  ctx_.sv.pump.doEvents();
  // A failed display-on does not stop display-off; each failure shows its own notice.
  if (port_.sendSettings()) {
    link.delay(kProjectorStepPause);
    sendCommand(kDisplayOn);
    link.delay(kProjectorStepPause);
    sendCommand(kDisplayOff);
  }
  send_button_.setEnabled(true);
}

void DisplayCommands::readAll() {
  Link& link = ctx_.link;
  read_button_.setEnabled(false);
  ctx_.sv.pump.doEvents();
  if (port_.readSettings()) {
    link.delay(kProjectorStepPause);
    readCommand(kDisplayOn);
    link.delay(kProjectorStepPause);
    readCommand(kDisplayOff);
  }
  read_button_.setEnabled(true);
}

}  // namespace qx
