/*
 * Drives the receiver frame. The constructor binds its notice label, its Read and Get buttons and
 * three table rows, wires the Receiver rows' lists and buttons, and hooks Read to the shared
 * section read-back. Get is hooked to getVersions, which queries the two firmware versions and
 * then the TX baud rate.
 */
#include "receiver/receiver_page.h"

#include <stdexcept>

#include "receiver/readback.h"
#include "receiver/vocabulary.h"

namespace qx {

namespace {

// Throws rather than returning null, so a key missing from the table stops construction instead of
// binding a reference to nothing.
const Setting& row(std::string_view key) {
  const Setting* s = FindSettingByKey(key);
  if (!s) throw std::logic_error("no setting " + std::string(key));
  return *s;
}

}  // namespace

ReceiverPage::ReceiverPage(PageContext& ctx, SettingControls& settings)
    : ctx_(ctx),
      settings_(settings),
      notice_(ctx.form.label("lab_ctrl_reply")),
      read_button_(ctx.form.button("cmd_ctrl_read")),
      get_button_(ctx.form.button("cmd_info")),
      rx_version_(row("lab_fw_ver_rx")),
      tx_version_(row("lab_fw_ver_tx")),
      tx_baudrate_(row("cbo_baudrate")) {
  settings.wire(Section::Receiver, notice_);
  read_button_.onClick([this] { read(); });
  get_button_.onClick([this] { getVersions(); });
}

void ReceiverPage::read() { settings_.readSection(Section::Receiver, read_button_, notice_); }

void ReceiverPage::getVersions() {
  Link& link = ctx_.link;
  Label& rx_label = settings_.label(rx_version_);
  Label& tx_label = settings_.label(tx_version_);
  rx_label.setText({});
  tx_label.setText({});
  get_button_.setEnabled(false);
  // Lets the cleared labels and the disabled button repaint before the transactions block.
  ctx_.sv.pump.doEvents();

  auto query = [&](const Setting& s) -> std::optional<std::string> {
    const auto reply = link.sendCommand(QueryFor(s));
    if (!reply) {
      link.showNotice(notice_, kSendFailText);
      return std::nullopt;
    }
    return ReplyValueByLength(*reply, s.word.size());
  };

  if (auto value = query(rx_version_)) rx_label.setText(*value);
  // The baud rate is asked for only when the TX version answered.
  if (auto value = query(tx_version_)) {
    tx_label.setText(*value);
    // Selecting the rate runs the list's own handler, which sends the value back.
    if (auto rate = query(tx_baudrate_)) settings_.applyReadback(tx_baudrate_, *rate);
  }
  get_button_.setEnabled(true);
}

}  // namespace qx
