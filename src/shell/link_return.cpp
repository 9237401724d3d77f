#include "shell/link_return.h"

#include <algorithm>

#include "net/telnet_codec.h"

namespace qx {

std::uint32_t NextLookDelay(const ReturnTiming& t, bool network, std::uint32_t previous_ms,
                            std::uint32_t away_ms) {
  if (!network) return t.local_ms;
  if (previous_ms == 0) return t.first_network_ms;
  const std::uint32_t cap = away_ms < t.patient_after_ms ? t.network_cap_ms : t.late_cap_ms;
  return std::min(cap, std::max(previous_ms, previous_ms * 2));
}

ReturnWatch::ReturnWatch(PortWatch& watch, Clock& clock, ReturnTiming timing)
    : watch_(watch), clock_(clock), timing_(timing) {}

void ReturnWatch::start(const std::string& device, std::function<bool()> reopen,
                        std::function<void()> gave_up) {
  stop();
  active_ = true;
  ++generation_;
  device_ = device;
  network_ = net::LooksLikePortUrl(device);
  since_ = clock_.nowMs();
  delay_ = 0;
  reopen_ = std::move(reopen);
  gave_up_ = std::move(gave_up);
  next();
}

void ReturnWatch::stop() {
  if (!active_) return;
  active_ = false;
  ++generation_;
  watch_.stop();
}

void ReturnWatch::next() {
  const std::uint32_t away = clock_.nowMs() - since_;  // modulo 2^32
  if (away >= timing_.give_up_ms) {
    stop();
    if (auto h = gave_up_) h();
    return;
  }
  // The last look comes when the time is over, not an interval later.
  delay_ = std::min(NextLookDelay(timing_, network_, delay_, away), timing_.give_up_ms - away);
  watch_.look(device_, delay_, [this, gen = generation_](bool present) {
    if (gen != generation_) return;
    if (present && reopen_()) {
      if (gen == generation_) stop();
      return;
    }
    if (gen == generation_) next();
  });
}

LinkReturn::LinkReturn(Form& form, Services& services, Transport& transport,
                       std::function<void()> reopened, ReturnTiming timing)
    : transport_(transport),
      notice_(form.label("lab_link_notice")),
      reopened_(std::move(reopened)),
      watch_(services.watch, services.clock, timing) {}

void LinkReturn::opened(int com_port, const std::string& device) {
  com_port_ = com_port;
  device_ = device;
}

void LinkReturn::lost() {
  if (device_.empty()) return;
  announce("COM" + std::to_string(com_port_) +
           " went away. It is connected again when it comes back.");
  watch();
}

void LinkReturn::resume(int com_port) {
  if (com_port == com_port_ && !device_.empty()) watch();
}

void LinkReturn::watch() {
  const std::string com = "COM" + std::to_string(com_port_);
  watch_.start(
      device_, [this] { return reopen(); },
      [this, com] {
        announce(com + " did not come back within 10 minutes. Press Connect to try again.");
      });
}

void LinkReturn::stop() {
  watch_.stop();
  notice_.setVisible(false);
}

bool LinkReturn::reopen() {
  if (transport_.isOpen()) return true;
  // A handler is waiting (a transaction, a Read's pause): the port is taken at a later look, so
  // that nothing the handler goes on to do lands on a port it did not start with.
  if (transport_.delayActive()) return false;
  // The same COM port, opened as a Connect opens it; what it leads to is looked up again, so a
  // COMn link whose target is back is followed. Nothing is sent.
  const PortOpenResult r = transport_.open(com_port_);
  if (!r.ok) return false;
  device_ = r.device;
  announce("COM" + std::to_string(com_port_) + " connected again.");
  if (reopened_) reopened_();
  return true;
}

void LinkReturn::announce(const std::string& text) {
  // A notice is announced as it appears: hidden first, so a second one is announced too.
  notice_.setVisible(false);
  notice_.setText(text);
  notice_.setVisible(true);
}

}  // namespace qx
