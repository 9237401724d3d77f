#pragma once
// One receiver on one serial port, without a window: blocking transactions, each bounded by a
// timeout, on QSerialPort (115200,N,8,1). Used from one thread at a time; several ports run in
// threads of their own.

#include <QSerialPort>
#include <functional>
#include <string>
#include <string_view>

#include "platform/services.h"

namespace qx::ctl {

// Where trace lines go: direction ('>' sent, '<' received, '-' dropped before a send) and the
// bytes. Called from the session's thread.
using TraceSink = std::function<void(char direction, std::string_view bytes)>;

struct Outcome {
  enum class Status {
    Ok,         // the reply to this word arrived
    NoReply,    // nothing framed within the timeout
    WrongWord,  // replies came, none for this word (other holds the first)
    Lost,       // the port went away (the receiver hung up, the adapter was pulled)
  } status = Status::NoReply;
  std::string reply;  // Ok: the whole reply, terminator included
  std::string other;  // WrongWord: the first reply of another word
  bool ok() const { return status == Status::Ok; }
};

class Session {
 public:
  // device: the path to open; timeout_ms bounds each wait for a reply.
  Session(std::string device, int timeout_ms, TraceSink trace = {});
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Opens the port for exclusive use at 115200,N,8,1, no flow control.
  PortOpenResult open();
  const std::string& device() const { return device_; }

  // Sends line and waits for the framed reply that begins with word (counted: the display
  // commands' counted form). Input pending before the send is dropped, as the window does.
  // Replies of other words (a late answer to a setting sent without waiting) are passed over.
  Outcome transact(std::string_view line, std::string_view word, bool counted = false);
  // Sends line and returns once it has left; any answer is dropped before the next send.
  bool sendNoWait(std::string_view line);
  // Sleeps s seconds (the window's Delay after a query or between the projector steps).
  void pause(float s);
  int timeoutMs() const { return timeout_ms_; }
  bool lost() const { return lost_; }

 private:
  bool write(std::string_view line);
  void dropPending();
  bool readSome(int ms);

  std::string device_;
  int timeout_ms_;
  TraceSink trace_;
  QSerialPort port_;
  std::string rx_;
  bool lost_ = false;
};

}  // namespace qx::ctl
