#include "receiver/readback.h"

#include "receiver/setting_controls.h"
#include "receiver/settings_table.h"
#include "receiver/vocabulary.h"

namespace qx {

namespace {

constexpr float kReadPause = 0.05f;

const Setting& row(std::string_view key) {
  const Setting* s = FindSettingByKey(key);
  if (!s) throw std::logic_error("no setting " + std::string(key));
  return *s;
}

}  // namespace

std::optional<std::string> QueryStep(Link& link, const std::string& word, float pause_s) {
  const auto reply = link.sendCommand(QueryLine(word));
  std::optional<std::string> value;
  if (reply) value = QueryReplyValue(word, *reply);
  link.delay(pause_s);
  return value;
}

ReadBack::ReadBack(PageContext& ctx) : ctx_(ctx) {
  ctx.form.button("cmd_ctrl_read").onClick([this] { Read(); });
  ctx.form.button("cmd_info").onClick([this] { Get(); });
}

void ReadBack::Read() {
  ReadingScope scope(ctx_.state);
  if (!scope.started()) return;
  Button& button = ctx_.form.button("cmd_ctrl_read");
  button.setEnabled(false);
  if (!ReadSettings(ctx_, Section::Receiver, kReadPause))
    ctx_.link.showNotice(ctx_.form.label("lab_ctrl_reply"), kReadFailText);
  button.setEnabled(true);
}

void ReadBack::Get() {
  Form& form = ctx_.form;
  Link& link = ctx_.link;
  const Setting& rx = row("lab_fw_ver_rx");
  const Setting& tx = row("lab_fw_ver_tx");
  const Setting& baud = row("cbo_baudrate");
  Label& notice = form.label("lab_ctrl_reply");
  Button& button = form.button("cmd_info");
  Label& rx_label = form.label(std::string(rx.key));
  Label& tx_label = form.label(std::string(tx.key));
  rx_label.setText({});
  tx_label.setText({});
  button.setEnabled(false);
  ctx_.sv.pump.doEvents();

  // Get cuts the replies by length alone, without checking the word.
  auto query = [&](const Setting& s) -> std::optional<std::string> {
    const auto reply = link.sendCommand(QueryFor(s));
    if (!reply) {
      link.showNotice(notice, kSendFailText);
      return std::nullopt;
    }
    return ReplyValueByLength(*reply, s.word.size());
  };

  if (auto value = query(rx)) rx_label.setText(*value);
  if (auto value = query(tx)) {
    tx_label.setText(*value);
    // Selecting the rate runs the list's own handler, which sends the value back.
    if (auto rate = query(baud)) ApplyReadback(ctx_, baud, *rate);
  }
  button.setEnabled(true);
}

}  // namespace qx
