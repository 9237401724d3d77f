#pragma once
// The window's sends: what the pages ask of the link. It runs each send on the transport and
// turns its result into what the window has always done with it: the reply text or nothing, the
// "RS232 is disconnected !" box when the link is closed. Failure notices go to the notice board
// (the connection panel owns the notices' timer). Knows no control key.

#include <cstdint>
#include <optional>
#include <string>

#include "codec/hex_codec.h"
#include "link/port_error.h"
#include "link/receive_state.h"
#include "link/transport.h"
#include "monitor/traffic_log.h"
#include "platform/controls.h"
#include "platform/services.h"

namespace qx {

inline constexpr const char* kDisconnectedText = "RS232 is disconnected !";
// The failure notices of the pages.
inline constexpr const char* kSendFailText = "Send fail !";
inline constexpr const char* kReadFailText = "Read fail !";

// Shows a page's failure notice in its label and hides it again a while later.
class NoticeBoard {
 public:
  virtual ~NoticeBoard() = default;
  virtual void showNotice(Label& label, const std::string& text) = 0;
};

class Link {
 public:
  Link(Transport& transport, MessageBox& msgbox, NoticeBoard& notices)
      : t_(transport), msgbox_(msgbox), notices_(notices) {}
  Link(const Link&) = delete;
  Link& operator=(const Link&) = delete;

  // Sends a whole command line and waits for the framed reply: the reply text when it came,
  // nothing otherwise (no reply, link closed, or refused during another waited transaction).
  std::optional<std::string> sendCommand(const std::string& line);
  // Sends bytes as they are and waits for the framed reply, as sendCommand does.
  std::optional<std::string> sendBytes(const Bytes& bytes);
  // Sends a whole command line and returns at once; any answer is dropped. Asked for while a
  // waited transaction waits, the line is held and sent as soon as that transaction ends.
  void sendCommandNoWait(const std::string& line);
  // Waits until the millisecond clock shows strictly more than s seconds elapsed, pumping
  // window events meanwhile (and sleeping between them).
  void delay(float s) { t_.delay(s); }
  // Shows a failure notice in a page's label, hidden again 1000 ms after the last one.
  void showNotice(Label& label, const std::string& text) { notices_.showNotice(label, text); }

  void setTrafficObserver(TrafficObserver* observer) { t_.setTrafficObserver(observer); }
  TrafficObserver* trafficObserver() const { return t_.trafficObserver(); }

  bool linkOpen() const { return t_.isOpen(); }
  bool delayActive() const { return t_.delayActive(); }
  bool awaitingReply() const { return t_.awaitingReply(); }
  bool replyDone() const { return t_.replyDone(); }
  const std::string& replyText() const { return t_.replyText(); }
  const ReceiveState& received() const { return t_.received(); }
  Transport& transport() { return t_; }

 private:
  std::optional<std::string> answer(const Reply& r);

  Transport& t_;
  MessageBox& msgbox_;
  NoticeBoard& notices_;
};

}  // namespace qx
