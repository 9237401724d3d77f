#pragma once
// The transaction layer of the receiver link, shared by the window and the command-line tool.
// It owns the port, the waits, the receive state, framing and terminators, the held and
// not-waited sends, and returns one result from every transaction. It knows no control and
// shows nothing: the caller decides what the user sees.
//
//   Transport t(port, clock, pump, {});           // the window's timing
//   t.open(3);                                     // COM3 at 115200,N,8,1
//   Reply r = t.transact(QueryLine("WP_Aspect["));
//   if (r.ok()) use(r.text);
//
// Bytes are taken from the port in one of two ways. With a receive timer (the window's 100 ms
// tim_rx) they are taken at its ticks, and a waited transaction waits whole rounds of the reply
// pause, as the window always has. Without one they are taken as soon as the port reports them,
// and a wait ends as soon as its reply is complete (the command-line tool).

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "format/line_settings.h"
#include "link/flood_meter.h"
#include "link/receive_state.h"
#include "monitor/traffic_log.h"
#include "platform/controls.h"
#include "platform/services.h"

namespace qx {

// The receiver's control port: 115200 baud, no parity, 8 data bits, 1 stop bit.
inline constexpr LineSettings kReceiverLine{115200, Parity::None, 8, StopBits::One};

struct TransportTiming {
  // A waited transaction waits at most reply_rounds delays of reply_pause_s for its reply: 151
  // rounds of 1 ms in the window, about 0.3 s on its clock.
  int reply_rounds = 151;
  float reply_pause_s = 0.001f;
  // How long a send waits for the bytes before it to leave; past it the transaction ends unsent.
  std::uint32_t drain_bound_ms = 1000;

  // A single wait of timeout_ms, ended by the reply: the command-line tool's timing.
  static TransportTiming Timeout(std::uint32_t timeout_ms) {
    TransportTiming t;
    t.reply_rounds = 1;
    t.reply_pause_s = static_cast<float>(timeout_ms) / 1000.0f;
    t.drain_bound_ms = timeout_ms > 1000 ? timeout_ms : 1000;
    return t;
  }
};

// What a waited transaction expects back.
struct Expect {
  // The reply must begin with this word ("WP_Aspect["); replies of other words (a late answer to
  // a line sent without waiting) and the echo of a query are passed over. Empty: the first
  // framed reply answers, whatever it holds.
  std::string word;
  // The reply is in the counted form of the display commands (their count decides where it
  // ends, so a command holding "]$" + CR stays whole).
  bool counted = false;
};

struct Reply {
  enum class Status {
    Ok,         // the reply arrived (text)
    NoReply,    // nothing answering arrived within the wait (noise: what did arrive)
    WrongWord,  // replies came, none for the expected word (other: the first of them)
    Lost,       // the port went away (the receiver hung up, the adapter was pulled)
    Closed,     // the link is not open: nothing was sent
    Refused,    // another waited transaction is waiting: nothing was sent
  };
  Status status = Status::NoReply;
  std::string text;   // Ok: the reply, terminator included
  std::string other;  // WrongWord: the first reply of another word
  // Bytes that arrived and were no reply: before the word of the reply (Ok), or all that framed
  // nothing (NoReply, WrongWord). At most kReplyBound of them are kept, the first ones; the
  // rest are counted in noise_dropped.
  std::string noise;
  std::uint64_t noise_dropped = 0;
  // NoReply, WrongWord: more came during the wait than any reply holds; the reason in words
  // (FloodReason), else empty.
  std::string flood;
  std::uint32_t waited_ms = 0;
  bool ok() const { return status == Status::Ok; }
};

// The outcome of a line sent without waiting. Unanswered: sent, but (without a receive timer)
// its answer did not come within one transaction's time. Unsent: the port cannot send or is gone.
enum class SendResult { Sent, Held, Closed, Unsent, Unanswered };

class Transport {
 public:
  // receive_timer: the window's receive poll, whose ticks take the waiting bytes; nullptr takes
  // them as the port reports them.
  Transport(SerialPort& port, Clock& clock, EventPump& pump, TransportTiming timing,
            Timer* receive_timer = nullptr);
  Transport(const Transport&) = delete;
  Transport& operator=(const Transport&) = delete;

  // Closes the port if open and opens COM port_number (or the named device) at kReceiverLine.
  // On failure the link state is left as it was; the caller reports and then calls close().
  PortOpenResult open(int port_number);
  PortOpenResult openDevice(const std::string& device);
  // Closes the port and the link; held lines are dropped.
  void close();
  // Closes the port whatever the link state (shut-down).
  void closePort() { port_.close(); }
  bool isOpen() const { return open_; }
  // Start-up: closed, no wait, no delay, nothing received.
  void reset();

  // Sends bytes and waits for the reply.
  Reply transact(const Bytes& data, const Expect& expect = {});
  Reply transact(std::string_view line, const Expect& expect = {});
  // Sends bytes without waiting for a reply; the answer is counted, never taken for a reply.
  // With a receive timer it returns at once; without one it waits for the answer (one
  // transaction's time at most). Asked for while a waited transaction waits, the line is held
  // and sent as soon as that transaction ends, after any held before it.
  SendResult sendNoWait(const Bytes& data);
  SendResult sendNoWait(std::string_view line);

  // Waits until the millisecond clock shows strictly more than s seconds elapsed, pumping
  // events meanwhile (and sleeping between them).
  void delay(float s);
  // True while a delay() waits (also one nested in another).
  bool delayActive() const { return delay_depth_ > 0; }

  // The receive step: feeds the waiting bytes to the receive state. Runs on the receive timer's
  // tick, or on the port's ready-read report without one.
  void receiveStep();

  // The log pane's rules: auto-clear, and the pane emptied when its count passes a bound.
  void setAutoClear(bool on) { auto_clear_ = on; }
  bool autoClear() const { return auto_clear_; }
  void clearLog() { rx_.clearLog(); }
  void onLogCleared(std::function<void()> h) { log_cleared_ = std::move(h); }
  // Runs when the port went away and the link was closed because of it.
  void onLost(std::function<void()> h) { lost_ = std::move(h); }

  // Every byte sent and received is reported to observer from now on; nullptr reports nothing.
  void setTrafficObserver(TrafficObserver* observer) { observer_ = observer; }
  TrafficObserver* trafficObserver() const { return observer_; }

  // True while a waited transaction waits for its reply.
  bool awaitingReply() const { return rx_.awaiting(); }
  // The last waited transaction's outcome: whether its reply came, and that reply.
  bool replyDone() const { return reply_done_; }
  const std::string& replyText() const { return reply_text_; }
  // What the receive step holds: see ReceiveState.
  const ReceiveState& received() const { return rx_; }

 private:
  PortOpenResult opened(PortOpenResult r, const std::string& name);
  void startPoll();
  void waitForReply();
  void waitUntil(const std::function<bool()>& done);
  void sendHeld();
  bool takeFrames();
  void portLost();

  SerialPort& port_;
  Clock& clock_;
  EventPump& pump_;
  TransportTiming timing_;
  Timer* timer_;
  bool open_ = false;
  bool auto_clear_ = false;
  int delay_depth_ = 0;
  bool reply_done_ = false;
  bool reply_seen_ = false;  // the reply of the transaction now waiting is complete
  std::string reply_text_;
  ReceiveState rx_;
  // Framing by word (Expect::word set): bytes since the send not framed yet (at most about
  // twice kReplyBound: further back, no reply can begin), and what they held so far.
  Expect expect_;
  std::string sent_line_;
  std::string frames_;
  std::string other_;
  // Bytes before the expected word in the replies framed so far, and bytes dropped from frames_.
  BoundedText noise_{kReplyBound};
  // What came since the send of the waited transaction.
  FloodMeter meter_;
  TrafficObserver* observer_ = nullptr;
  std::function<void()> log_cleared_;
  std::function<void()> lost_;
  // Not-waited lines asked for while a waited transaction waits, in the order asked.
  std::deque<Bytes> held_;
};

}  // namespace qx
