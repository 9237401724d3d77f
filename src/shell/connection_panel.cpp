/*
 * Ties the window's connection controls to a single Transport and the LinkReturn that takes a lost
 * port back. The constructor finds each control by its layout name and gives the transport tim_rx
 * as its receive poll; because members start in declaration order, transport_ must stay declared
 * after tim_rx_, and return_ after transport_. Choosing a COM entry stores the port number,
 * describes it and connects. connect pauses any return watch, opens the port and, on failure,
 * reports through stderr, the traffic observer and a message box. Failure notices share tim_fail:
 * each showNotice restarts it, and its tick hides them all.
 */
#include "shell/connection_panel.h"

#include <algorithm>
#include <cstdio>

namespace qx {

ConnectionPanel::ConnectionPanel(Form& form, Services& services)
    : sv_(services),
      com_list_(form.combo("cbo_com")),
      connect_button_(form.button("cmd_conn_0")),
      disconnect_button_(form.button("cmd_conn_1")),
      auto_check_(form.check("chk_auto")),
      log_(form.text("txt_rx")),
      tim_rx_(form.timer("tim_rx")),
      tim_fail_(form.timer("tim_fail")),
      transport_(services.port, services.clock, services.pump, TransportTiming{}, &tim_rx_),
      return_(form, services, transport_,
              [this] { setIndicator(colors::kGreen, colors::kLightGrey); }),
      line_label_(form.label("lab_wprx_rs232")) {
  com_list_.onSelect([this] {
    // List index 0 is COM1, so index 2 gives com_port_ 3; selectRememberedPort reverses this
    // mapping.
    com_port_ = static_cast<std::int16_t>(com_list_.selectedIndex() + 1);
    describePort();
    connect();
  });
  // Reads open_ports_ when the shortcut or button fires, so a handler given later through
  // onOpenPorts is used; while it is empty nothing happens.
  const auto open_ports = [this] {
    if (auto h = open_ports_) h();
  };
  form.button("cmd_ports").onClick(open_ports);
  constexpr int kCtrlShift = 3;  // shift state of a key pressed with Ctrl and Shift
  form.window().addShortcut('P', kCtrlShift, open_ports);
  connect_button_.onClick([this] { connect(); });
  disconnect_button_.onClick([this] { disconnect(); });
  form.button("cmd_clear").onClick([this] {
    log_.setText({});
    transport_.clearLog();
  });
  // A checked box has value 1, which is the only value that turns auto-clear on.
  auto_check_.onClick([this] { transport_.setAutoClear(auto_check_.value() == 1); });
  transport_.onLogCleared([this] { log_.setText({}); });
  // The port went away under us: the link is closed, shown as Disconnect shows it, and taken
  // back when the port returns.
  transport_.onLost([this] {
    setIndicator(colors::kLightGrey, colors::kRed);
    return_.lost();
  });
  tim_fail_.onTick([this] { hideNotices(); });
}

// Only stores the values; the port is used when selectRememberedPort selects its entry.
void ConnectionPanel::restoreSettings(std::int16_t com_port, bool auto_clear) {
  com_port_ = com_port;
  transport_.setAutoClear(auto_clear);
}

void ConnectionPanel::showAutoClear() { auto_check_.setValue(transport_.autoClear() ? 1 : 0); }

void ConnectionPanel::clearLogPane() { log_.setText({}); }

void ConnectionPanel::selectRememberedPort() { com_list_.setSelectedIndex(com_port_ - 1); }

void ConnectionPanel::describePort() {
  // Without a describer neither control gets a description.
  if (!describer_) return;
  const std::string com = "COM" + std::to_string(com_port_);
  const std::string device = describer_(com_port_);
  // Port 3 leading to "ttyUSB0" gives "COM3 is ttyUSB0", and the line label becomes "115200,8,N,1
  // on COM3 is ttyUSB0"; an empty device gives just "COM3".
  const std::string text = device.empty() ? com : com + " is " + device;
  com_list_.setDescription(text);
  line_label_.setDescription(line_label_.text() + " on " + text);
}

void ConnectionPanel::setIndicator(Rgb connect, Rgb disconnect) {
  connect_button_.setBackColor(connect);
  disconnect_button_.setBackColor(disconnect);
}

void ConnectionPanel::connect() {
  // Read before stop(), because stop ends the watch and watching() would then be false.
  const bool watching = return_.watching();
  return_.stop();
  const PortOpenResult r = transport_.open(com_port_);
  if (!r.ok) {
    const std::string detail =
        PortErrorDetail(r, com_port_, sv_.files.stateDir(), PortAdvice::Window);
    // stdio, not <iostream>: including it sets up the standard streams and their locale at every
    // start of the tool, about 0.3 MiB of memory for a line that is seldom written.
    std::fprintf(stderr, "%s\n%s\n", PortErrorText(com_port_).c_str(), detail.c_str());
    if (TrafficObserver* observer = transport_.trafficObserver())
      observer->portError("COM" + std::to_string(com_port_), PortErrorText(com_port_), detail);
    sv_.msgbox.show(PortErrorText(com_port_), MsgButtons::Ok, MsgIcon::None, detail);
    setIndicator(colors::kLightGrey, colors::kRed);
    transport_.close();
    tim_rx_.stop();
    sv_.pump.doEvents();
    // A lost port that is still away stays watched for.
    if (watching) return_.resume(com_port_);
    return;
  }
  // Records the opened device, so a later loss knows what to look for.
  return_.opened(com_port_, r.device);
  setIndicator(colors::kGreen, colors::kLightGrey);
  sv_.pump.doEvents();
}

void ConnectionPanel::disconnect() {
  return_.stop();
  // Recolours only when a link was open, so a Disconnect while closed leaves the colours as they
  // are.
  if (transport_.isOpen()) setIndicator(colors::kLightGrey, colors::kRed);
  transport_.close();
}

void ConnectionPanel::shutDown() {
  return_.stop();
  tim_fail_.stop();
  transport_.closePort();
}

void ConnectionPanel::showNotice(Label& label, const std::string& text) {
  label.setText(text);
  label.setVisible(true);
  // A label shown again is kept in the list only once.
  if (std::find(notices_.begin(), notices_.end(), &label) == notices_.end())
    notices_.push_back(&label);
  // Each notice gets its full second.
  tim_fail_.stop();
  tim_fail_.start();
}

void ConnectionPanel::hideNotices() {
  // notices_ is never emptied, so each tick hides every label ever shown.
  for (Label* label : notices_) label->setVisible(false);
  tim_fail_.stop();
  sv_.pump.doEvents();
}

}  // namespace qx
