/*
 * Drives one receiver over one serial port through blocking exchanges. open checks that the path
 * exists, then opens it at 115200,N,8,1 without flow control and clears both driver buffers. Each
 * send goes through write, which first drops whatever sits in rx_ (traced with '-'), writes the
 * line and waits up to the timeout for it to leave. transact then takes framed replies out of rx_,
 * calling readSome for more, until one begins with the word or the timeout passes. lost_ is set by
 * readSome and write on a read, write or resource error; after that every send fails.
 */
#include "ctl/session.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <chrono>
#include <thread>

#include "link/reply_frame.h"
#include "platform/qt/qt_serial_port.h"
#include "platform/qt/qt_text.h"

namespace qx::ctl {

namespace {

bool portGone(QSerialPort::SerialPortError e) {
  // A pseudo-terminal or adapter that goes away shows as any of these.
  return e == QSerialPort::ReadError || e == QSerialPort::WriteError ||
         e == QSerialPort::ResourceError;
}

}  // namespace

Session::Session(std::string device, int timeout_ms, TraceSink trace)
    : device_(std::move(device)), timeout_ms_(timeout_ms), trace_(std::move(trace)) {}

PortOpenResult Session::open() {
  PortOpenResult r;
  r.device = device_;
  const QString path = qtc::path(device_);
  const QFileInfo fi(path);
  // QFileInfo::exists follows symbolic links, so a link whose target is gone is also reported as
  // Missing, with the target added to the detail.
  if (!fi.exists()) {
    r.cause = PortOpenResult::Cause::Missing;
    r.detail = "No such file or directory";
    if (fi.isSymLink()) r.detail += "; it links to " + qtc::pathBytes(fi.symLinkTarget());
    return r;
  }
  port_.setPortName(path);
  port_.setBaudRate(QSerialPort::Baud115200);
  port_.setParity(QSerialPort::NoParity);
  port_.setDataBits(QSerialPort::Data8);
  port_.setStopBits(QSerialPort::OneStop);
  port_.setFlowControl(QSerialPort::NoFlowControl);
  if (!port_.open(QIODevice::ReadWrite)) {
    r.cause = portOpenCause(port_.error(), port_.errorString());
    r.detail = qtc::bytes(port_.errorString());
    return r;
  }
  // Bytes left in the driver from before the open are discarded, so they cannot be taken for the
  // first reply.
  port_.clear(QSerialPort::AllDirections);
  r.ok = true;
  return r;
}

bool Session::readSome(int ms) {
  if (lost_ || !port_.isOpen()) return false;
  // Waits only when Qt holds nothing yet; a plain timeout returns false without touching lost_.
  if (port_.bytesAvailable() == 0 && !port_.waitForReadyRead(ms)) {
    if (portGone(port_.error())) lost_ = true;
    return false;
  }
  const QByteArray data = port_.readAll();
  // The error is checked after readAll too; bytes read before the failure are still appended. The
  // result is true only when bytes arrived.
  if (portGone(port_.error())) lost_ = true;
  rx_.append(data.constData(), static_cast<std::size_t>(data.size()));
  return !data.isEmpty();
}

void Session::dropPending() {
  // What arrived since the last transaction (answers to settings sent without waiting).
  if (port_.isOpen()) {
    // A zero wait only polls: it lets already arrived bytes reach Qt's buffer without blocking.
    port_.waitForReadyRead(0);
    const QByteArray data = port_.readAll();
    rx_.append(data.constData(), static_cast<std::size_t>(data.size()));
  }
  // Dropped bytes still reach the trace, marked '-', so late answers to unwaited settings stay
  // visible.
  if (!rx_.empty() && trace_) trace_('-', rx_);
  rx_.clear();
}

bool Session::write(std::string_view line) {
  if (lost_ || !port_.isOpen()) return false;
  // Dropping before every send means a reply is only looked for among bytes that arrive after this
  // line.
  dropPending();
  if (lost_) return false;
  if (trace_) trace_('>', line);
  port_.write(line.data(), static_cast<qint64>(line.size()));
  QElapsedTimer t;
  t.start();
  // Waits in slices until nothing is left to write or the timeout passes: with 1000 ms and 300
  // gone, the next wait is at most 700 ms. A failed wait ends the loop early.
  while (port_.bytesToWrite() > 0 && t.elapsed() < timeout_ms_)
    if (!port_.waitForBytesWritten(static_cast<int>(timeout_ms_ - t.elapsed()))) break;
  if (portGone(port_.error())) lost_ = true;
  return !lost_ && port_.bytesToWrite() == 0;
}

Outcome Session::transact(std::string_view line, std::string_view word, bool counted) {
  Outcome out;
  if (!write(line)) {
    out.status = lost_ ? Outcome::Status::Lost : Outcome::Status::NoReply;
    return out;
  }
  QElapsedTimer t;
  t.start();
  bool last_look = false;  // the timeout has passed: a counted reply may end at its terminator
  for (;;) {
    // Take every complete reply received so far.
    for (;;) {
      // The counted form is tried first; plain framing is accepted for a counted reply only on the
      // last look, after the timeout.
      auto len = counted ? CountedReplyFrameLength(rx_) : ReplyFrameLength(rx_);
      if (!len && counted && last_look) len = ReplyFrameLength(rx_);
      if (!len) break;
      const std::string reply = rx_.substr(0, *len);
      rx_.erase(0, *len);
      if (trace_) trace_('<', reply);
      // A device that echoes the line: the echo of a query is not its answer.
      const bool echo = reply == line && reply.compare(word.size(), 1, "?") == 0;
      if (!echo && reply.compare(0, word.size(), word) == 0) {
        out.status = Outcome::Status::Ok;
        out.reply = reply;
        return out;
      }
      // Only the first reply of another word is kept, for the WrongWord message.
      if (out.other.empty()) out.other = reply;
    }
    if (last_look) break;
    const qint64 left = timeout_ms_ - t.elapsed();
    // When time is up or the port is lost, one more pass over rx_ runs with last_look set, so
    // frames already received are still taken.
    if (left <= 0 || lost_) {
      last_look = true;
      continue;
    }
    readSome(static_cast<int>(left));
  }
  // Unframed leftovers are traced as received before the status is decided.
  if (!rx_.empty() && trace_) trace_('<', rx_);
  // Lost wins over WrongWord, and WrongWord over NoReply.
  if (lost_)
    out.status = Outcome::Status::Lost;
  else
    out.status = out.other.empty() ? Outcome::Status::NoReply : Outcome::Status::WrongWord;
  return out;
}

bool Session::sendNoWait(std::string_view line) { return write(line); }

void Session::pause(float s) {
  // The extra millisecond keeps the sleep above zero: 0.25 s sleeps 251 ms.
  std::this_thread::sleep_for(std::chrono::milliseconds(static_cast<int>(s * 1000.0f) + 1));
}

}  // namespace qx::ctl
