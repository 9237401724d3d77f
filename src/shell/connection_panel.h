#pragma once
// The window's connection panel: the COM list, Connect and Disconnect (their colours show the
// link's state), the log pane with its Clear button and auto-clear switch, the receive poll
// tim_rx, and the pages' failure notices with their timer tim_fail. It is the only owner of
// those controls, owns the window's transport, and tells the user what opening a port did.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "link/link.h"
#include "link/transport.h"
#include "platform/form.h"
#include "platform/services.h"
#include "shell/link_return.h"

namespace qx {

class ConnectionPanel : public NoticeBoard {
 public:
  ConnectionPanel(Form& form, Services& services);
  ConnectionPanel(const ConnectionPanel&) = delete;
  ConnectionPanel& operator=(const ConnectionPanel&) = delete;

  Transport& transport() { return transport_; }

  // Start-up: the link closed, nothing received, no delay.
  void resetForStartUp() { transport_.reset(); }
  // The port number and log auto-clear switch remembered from the last session. Opens nothing.
  void restoreSettings(std::int16_t com_port, bool auto_clear);
  // Start-up shows the remembered switch, an empty log pane, and selects the remembered port
  // (whose selection opens the link).
  void showAutoClear();
  void clearLogPane();
  void selectRememberedPort();

  // Closes the port if open and opens COM comPort(); on failure shows the port error box and
  // leaves the link closed.
  void connect();
  // Closes an open link (the Disconnect button); does nothing while closed. It ends the watch
  // for a lost port's return, as another COM port or a Connect that opens does.
  void disconnect();
  // Shut-down: no notice timer, the port closed whatever the link state; never fails visibly.
  void shutDown();

  // Shows a failure notice in a page's label; tim_fail hides it (and every other notice shown
  // before) 1000 ms after the last one.
  void showNotice(Label& label, const std::string& text) override;

  std::int16_t comPort() const { return com_port_; }

  // The Ports button and Ctrl+Shift+P run h (the window builds its Ports dialog there).
  void onOpenPorts(Handler h) { open_ports_ = std::move(h); }
  // What port n leads to now, in a few words ("ttyUSB0"); told with the COM list and the line
  // settings beside it to screen readers and as a tooltip, from each choice of port on.
  void setPortDescriber(std::function<std::string(int)> d) { describer_ = std::move(d); }
  void describePort();
  bool autoClear() const { return transport_.autoClear(); }

 private:
  void setIndicator(Rgb connect, Rgb disconnect);
  void hideNotices();

  Services& sv_;
  ComboBox& com_list_;
  Button& connect_button_;
  Button& disconnect_button_;
  CheckBox& auto_check_;
  TextBox& log_;
  Timer& tim_rx_;
  Timer& tim_fail_;
  Transport transport_;
  LinkReturn return_;  // takes the link back after its port went away
  std::int16_t com_port_ = 1;
  std::vector<Label*> notices_;  // labels showNotice has shown; tim_fail hides them
  Label& line_label_;
  Handler open_ports_;
  std::function<std::string(int)> describer_;
};

}  // namespace qx
