#include "link/link.h"

#include <algorithm>
#include <cstdio>

namespace qx {

namespace {

constexpr std::uint32_t kDrainBoundMs = 1000;
constexpr int kReplyRounds = 151;
// The wait for a reply: kReplyRounds delays of this many seconds.
constexpr float kReplyPollPause = 0.001f;

}  // namespace

Link::Link(Form& form, Services& services)
    : sv_(services),
      tim_rx_(form.timer("tim_rx")),
      tim_fail_(form.timer("tim_fail")),
      log_(form.text("txt_rx")),
      connect_button_(form.button("cmd_conn_0")),
      disconnect_button_(form.button("cmd_conn_1")) {
  ComboBox& com = form.combo("cbo_com");
  com.onSelect([this, &com] {
    com_port_ = static_cast<std::int16_t>(com.selectedIndex() + 1);
    connect();
  });
  connect_button_.onClick([this] { connect(); });
  disconnect_button_.onClick([this] { disconnect(); });
  form.button("cmd_clear").onClick([this] {
    log_.setText({});
    rx_.clearLog();
  });
  CheckBox& auto_check = form.check("chk_auto");
  auto_check.onClick([this, &auto_check] { auto_clear_ = auto_check.value() == 1; });
  tim_rx_.onTick([this] { receiveStep(); });
  tim_fail_.onTick([this] { hideNotices(); });
  // Tells the traffic observer when bytes arrive; the receive step takes them later.
  sv_.port.onReadyRead([this] {
    if (observer_) observer_->arrived(sv_.port.inBufferCount());
  });
  sv_.port.onLost([this] {
    // The port went away under us: close the link the way Disconnect does.
    held_.clear();
    if (!link_open_) return;
    setIndicator(colors::kLightGrey, colors::kRed);
    link_open_ = false;
    if (observer_) observer_->portLost();
  });
}

void Link::resetForStartUp() {
  link_open_ = false;
  delay_active_ = false;
  rx_.reset();
}

void Link::restoreSettings(std::int16_t com_port, bool auto_clear) {
  com_port_ = com_port;
  auto_clear_ = auto_clear;
}

void Link::setIndicator(Rgb connect, Rgb disconnect) {
  connect_button_.setBackColor(connect);
  disconnect_button_.setBackColor(disconnect);
}

void Link::connect() {
  held_.clear();  // lines meant for the port that was open
  if (link_open_) sv_.port.close();
  PortOpenResult r = sv_.port.open(com_port_, kReceiverLine);
  if (!r.ok) {
    const std::string detail = PortErrorDetail(r, com_port_, sv_.files.stateDir());
    // stdio, not <iostream>: including it sets up the standard streams and their locale at every
    // start of the tool, about 0.3 MiB of memory for a line that is seldom written.
    std::fprintf(stderr, "%s\n%s\n", PortErrorText(com_port_).c_str(), detail.c_str());
    if (observer_)
      observer_->portError("COM" + std::to_string(com_port_), PortErrorText(com_port_), detail);
    sv_.msgbox.show(PortErrorText(com_port_), MsgButtons::Ok, MsgIcon::None, detail);
    setIndicator(colors::kLightGrey, colors::kRed);
    link_open_ = false;
    tim_rx_.stop();
    sv_.pump.doEvents();
    return;
  }
  link_open_ = true;
  if (observer_) observer_->connected("COM" + std::to_string(com_port_), r.device);
  rx_.clearLog();
  tim_rx_.start();
  setIndicator(colors::kGreen, colors::kLightGrey);
  sv_.pump.doEvents();
}

void Link::disconnect() {
  held_.clear();
  if (!link_open_) return;
  setIndicator(colors::kLightGrey, colors::kRed);
  sv_.port.close();
  link_open_ = false;
  if (observer_) observer_->disconnected();
}

void Link::closePort() { sv_.port.close(); }

void Link::showLinkClosed() { sv_.msgbox.show(kDisconnectedText, MsgButtons::Ok, MsgIcon::Error); }

// A waited send asked for while a waited transaction waits for its reply is refused: the outer
// transaction's bytes and reply stay undisturbed. (A not-waited one is held: sendCommandNoWait.)
bool Link::refuseNested() const { return rx_.awaiting(); }

std::optional<std::string> Link::sendCommand(const std::string& line) {
  return sendBytes(Bytes(line.begin(), line.end()));
}

std::optional<std::string> Link::sendBytes(const Bytes& bytes) {
  reply_done_ = false;
  if (!link_open_) {
    showLinkClosed();
    return std::nullopt;
  }
  if (refuseNested()) return std::nullopt;
  return transact(bytes);
}

std::optional<std::string> Link::transact(const Bytes& data) {
  rx_.startWaiting();
  reply_done_ = false;
  reply_seen_ = false;
  // Bounded drain: a port that cannot send ends the transaction like one without a reply.
  if (!sv_.port.drain(kDrainBoundMs)) {
    held_.clear();
    rx_.stopWaiting();
    if (observer_) observer_->notSent(data);
    return std::nullopt;
  }
  sv_.port.discardInput();
  rx_.discardBytes();
  sv_.port.output(data);
  if (observer_) observer_->sent(data);
  const std::uint32_t sent_ms = sv_.clock.nowMs();
  tim_rx_.start();
  for (int i = 0; i < kReplyRounds && !reply_seen_; ++i) delay(kReplyPollPause);
  if (observer_)
    observer_->transactionEnded(data, reply_seen_ ? std::optional(reply_text_) : std::nullopt,
                                sv_.clock.nowMs() - sent_ms);
  sendHeld();
  rx_.stopWaiting();
  reply_done_ = reply_seen_;
  if (!reply_done_) return std::nullopt;
  return reply_text_;
}

// Sends the lines held during the transaction that just ended, in the order asked, and waits
// (as long as one transaction at most) for their answers, so that an answer never frames the
// reply of the caller's next transaction. Lines asked for meanwhile join the end of the queue.
void Link::sendHeld() {
  if (held_.empty()) return;
  rx_.startSettling();
  while (!held_.empty()) {
    int sent = 0;
    rx_.nextSettlingRound();
    while (!held_.empty()) {
      const Bytes line = std::move(held_.front());
      held_.pop_front();
      if (!link_open_ || !sv_.port.drain(kDrainBoundMs)) {
        held_.clear();  // the port is gone or cannot send: nothing more goes out
        break;
      }
      sv_.port.output(line);
      if (observer_) observer_->sent(line);
      ++sent;
    }
    tim_rx_.start();
    for (int i = 0; i < kReplyRounds && rx_.answersSeen() < sent && link_open_; ++i)
      delay(kReplyPollPause);
  }
  rx_.endSettling();
}

void Link::sendCommandNoWait(const std::string& line) {
  if (!link_open_) {
    showLinkClosed();
    return;
  }
  const Bytes bytes(line.begin(), line.end());
  if (rx_.awaiting()) {
    // Sent when the waiting transaction ends; its bytes never mix with that transaction's.
    held_.push_back(bytes);
    return;
  }
  if (!sv_.port.drain(kDrainBoundMs)) return;
  sv_.port.output(bytes);
  if (observer_) observer_->sent(bytes);
  tim_rx_.start();
}

void Link::delay(float s) {
  delay_active_ = true;
  const std::uint32_t start = sv_.clock.nowMs();
  // The first whole millisecond count that is strictly more than s.
  std::uint32_t target = s > 0 ? static_cast<std::uint32_t>(static_cast<double>(s) * 1000.0) : 0;
  while (!(static_cast<float>(target / 1000.0) > s)) ++target;
  for (;;) {
    const std::uint32_t elapsed = sv_.clock.nowMs() - start;  // modulo 2^32
    if (static_cast<float>(elapsed / 1000.0) > s) break;
    sv_.pump.waitFor(target - elapsed);
  }
  delay_active_ = false;
}

void Link::receiveStep() {
  if (sv_.port.inBufferCount() == 0) return;
  tim_rx_.stop();
  sv_.pump.doEvents();
  const Bytes batch = sv_.port.input();
  if (observer_ && !batch.empty()) observer_->received(batch);
  const ReceiveState::Outcome out = rx_.take(batch, auto_clear_);
  if (out.log_cleared) log_.setText({});
  if (out.completed && rx_.awaiting()) {
    reply_text_ = rx_.text();
    reply_seen_ = true;
    reply_done_ = true;
  }
  tim_rx_.start();
  sv_.pump.doEvents();
}

void Link::showNotice(Label& label, const std::string& text) {
  label.setText(text);
  label.setVisible(true);
  if (std::find(notices_.begin(), notices_.end(), &label) == notices_.end())
    notices_.push_back(&label);
  // Each notice gets its full second.
  tim_fail_.stop();
  tim_fail_.start();
}

void Link::hideNotices() {
  for (Label* label : notices_) label->setVisible(false);
  tim_fail_.stop();
  sv_.pump.doEvents();
}

}  // namespace qx
