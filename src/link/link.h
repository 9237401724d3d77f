#pragma once
// The serial link to the receiver: the PC port, the three send procedures, the event-pumping
// delay, the receive poll, the failure-notice timer and the log pane rules. One instance per
// window. Its state is read through accessors and changed only by its own operations; the send
// procedures return their outcome.

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "codec/hex_codec.h"
#include "link/port_error.h"
#include "link/receive_state.h"
#include "platform/form.h"
#include "platform/services.h"
#include "platform/traffic_log.h"

namespace qx {

// The receiver's control port: 115200 baud, no parity, 8 data bits, 1 stop bit.
inline constexpr LineSettings kReceiverLine{115200, Parity::None, 8, StopBits::One};
inline constexpr const char* kDisconnectedText = "RS232 is disconnected !";
// The failure notices of the pages.
inline constexpr const char* kSendFailText = "Send fail !";
inline constexpr const char* kReadFailText = "Read fail !";

class Link {
 public:
  // Wires the handlers of cbo_com, cmd_conn, tim_rx, tim_fail, cmd_clear and chk_auto.
  Link(Form& form, Services& services);
  Link(const Link&) = delete;
  Link& operator=(const Link&) = delete;

  // The link values of a window that starts: closed, no wait, no delay, an empty log count.
  void resetForStartUp();
  // The port number and log auto-clear switch remembered from the last session. Opens nothing.
  void restoreSettings(std::int16_t com_port, bool auto_clear);

  // Closes the port if open and opens COM comPort() with kReceiverLine; on failure shows the
  // port error message and leaves the link closed.
  void connect();
  // Closes an open link (the Disconnect button); does nothing while closed.
  void disconnect();
  // Sends a whole command line and waits for the framed reply: the reply text when it came,
  // nothing otherwise (no reply, link closed, or refused during another waited transaction).
  std::optional<std::string> sendCommand(const std::string& line);
  // Sends bytes as they are and waits for the framed reply, as sendCommand does.
  std::optional<std::string> sendBytes(const Bytes& bytes);
  // Sends a whole command line and returns at once; any answer is dropped. Asked for while a
  // waited transaction waits, the line is held and sent as soon as that transaction ends, after
  // any held before it.
  void sendCommandNoWait(const std::string& line);
  // Waits until the millisecond clock shows strictly more than s seconds elapsed, pumping
  // window events meanwhile (and sleeping between them).
  void delay(float s);
  // Shows a failure notice in a page's label; tim_fail hides it (and every other notice shown
  // before) 1000 ms after the last one.
  void showNotice(Label& label, const std::string& text);
  // Closes the port at shut-down, whatever the link state; never fails visibly.
  void closePort();

  // Every byte sent and received is reported to observer from now on; nullptr (the default)
  // reports nothing.
  void setTrafficObserver(TrafficObserver* observer) { observer_ = observer; }
  TrafficObserver* trafficObserver() const { return observer_; }

  bool linkOpen() const { return link_open_; }
  std::int16_t comPort() const { return com_port_; }
  bool autoClear() const { return auto_clear_; }
  // True while delay() waits.
  bool delayActive() const { return delay_active_; }
  // True while a waited transaction waits for its reply.
  bool awaitingReply() const { return rx_.awaiting(); }
  // The last waited transaction's outcome: whether its reply came, and that reply.
  bool replyDone() const { return reply_done_; }
  const std::string& replyText() const { return reply_text_; }
  // What the receive poll holds: see ReceiveState.
  const ReceiveState& received() const { return rx_; }

 private:
  std::optional<std::string> transact(const Bytes& data);
  // The receive step (tim_rx tick): feeds the waiting bytes to the receive state.
  void receiveStep();
  void sendHeld();
  bool refuseNested() const;
  void showLinkClosed();
  void setIndicator(Rgb connect, Rgb disconnect);
  void hideNotices();

  Services& sv_;
  Timer& tim_rx_;
  Timer& tim_fail_;
  TextBox& log_;
  Button& connect_button_;
  Button& disconnect_button_;
  bool link_open_ = false;
  std::int16_t com_port_ = 1;
  bool auto_clear_ = false;
  bool delay_active_ = false;
  bool reply_done_ = false;
  bool reply_seen_ = false;  // terminator completed in the transaction now waiting
  std::string reply_text_;
  ReceiveState rx_;
  std::vector<Label*> notices_;  // labels showNotice has shown; tim_fail hides them
  TrafficObserver* observer_ = nullptr;
  // Not-waited lines asked for while a waited transaction waits, in the order asked.
  std::deque<Bytes> held_;
};

}  // namespace qx
