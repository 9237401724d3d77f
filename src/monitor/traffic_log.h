#pragma once
// What the serial link says and hears, line by line, and what happens to it (connect, a port
// lost, a transaction without a reply, a Read), for the traffic monitor. The link reports to a
// TrafficObserver; TrafficLog is the observer that keeps the newest lines from start-up on,
// whether or not the monitor window is open, and can hand every line to a recorder that appends
// it to a file.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>

#include "format/bytes.h"

namespace qx {

class TrafficObserver {
 public:
  virtual ~TrafficObserver() = default;
  // Bytes handed to the port, one whole send at a time.
  virtual void sent(const Bytes& bytes) = 0;
  // Bytes taken from the port, as they come (a line may arrive in pieces).
  virtual void received(const Bytes& bytes) = 0;

  // The port has new bytes: `waiting` bytes wait in it now, none taken yet. Reported from the
  // port's ready-read notification, so the observer can stamp bytes with the time they came,
  // not the later time the receive step takes them.
  virtual void arrived(std::size_t /*waiting*/) {}
  // The link opened `port` ("COM1"), which named `device` ("/dev/ttyUSB0").
  virtual void connected(const std::string& /*port*/, const std::string& /*device*/) {}
  // The user closed the link.
  virtual void disconnected() {}
  // The port went away under an open link.
  virtual void portLost() {}
  // Opening `port` failed; message and detail as the user is shown them.
  virtual void portError(const std::string& /*port*/, const std::string& /*message*/,
                         const std::string& /*detail*/) {}
  // A waited transaction ended: reply is its framed reply, or nothing when none came within
  // waited_ms of sending `line`.
  virtual void transactionEnded(const Bytes& /*line*/, const std::optional<std::string>& /*reply*/,
                                std::uint32_t /*waited_ms*/) {}
  // A waited transaction ended unsent: the port did not take the bytes before them in time.
  virtual void notSent(const Bytes& /*line*/) {}
  // A waited transaction without a reply got more bytes than any reply holds; reason in words.
  virtual void flooded(const std::string& /*reason*/) {}
  // A read-back loop ("Receiver", "Picture", "Projector") started or ended.
  virtual void readStarted(const std::string& /*what*/) {}
  virtual void readEnded(const std::string& /*what*/) {}
};

enum class TrafficDirection { Sent, Received, Event };

enum class TrafficEvent {
  None,  // a line of traffic
  Connected,
  Disconnected,
  PortLost,
  PortError,
  NoReply,
  NotSent,
  OtherWord,
  Flood,      // a wait without a reply got more bytes than a reply holds
  Discarded,  // bytes that came and were dropped unread before a send
  ReadStarted,
  ReadEnded,
};

struct TrafficLine {
  std::uint64_t number = 0;    // counts from 1 over the log's whole life
  std::uint32_t time_ms = 0;   // milliseconds since midnight: sent, or when the line was complete
  std::uint32_t since_ms = 0;  // time_ms minus that of the line before (0 for the first)
  TrafficDirection direction = TrafficDirection::Sent;
  Bytes bytes;  // traffic: the bytes; events: none
  TrafficEvent event = TrafficEvent::None;
  std::string text;            // events: what happened, in words
  std::uint32_t first_ms = 0;  // received lines: when their first byte came
};

// "WP_Aspect[16:9]$<CR>": printable bytes as themselves, others by name or in hex ("<1B>").
std::string VisibleText(const Bytes& bytes);
// "57 50 5F": two upper-case hex digits a byte, blank separated.
std::string HexText(const Bytes& bytes);
// "14:03:07.042"
std::string TimeOfDayText(std::uint32_t ms_since_midnight);
// "+12 ms"
std::string SinceText(std::uint32_t ms);
// "sent", "received", "event"
std::string DirectionText(TrafficDirection d);
// The words of the row: the visible text of a line, the description of an event.
std::string RowText(const TrafficLine& line);
// One line as the monitor copies and saves it: time, since the line before, direction, text,
// hex, tab separated.
std::string TrafficLineText(const TrafficLine& line);
// The same as one CSV record (RFC 4180 quoting, CR LF ended).
std::string TrafficCsvLine(const TrafficLine& line);
// The CSV record naming the columns.
std::string TrafficCsvHeading();
// A CSV field, quoted when it holds a comma, a quote or a line break.
std::string CsvField(const std::string& s);

// What a saved or recorded file says about itself before its lines.
struct TrafficFileInfo {
  std::string tool;       // "QX-ZENK-RX 2.2.8"
  std::string port;       // "COM1", empty when the link never opened
  std::string device;     // "/dev/ttyUSB0"
  std::string date_time;  // "2024-05-03 14:03:07"
  std::string zone;       // "UTC+02:00 (CEST)"
};
// "# " lines (text) or one-field records (CSV) with the tool, port and device, date and zone,
// then, for CSV, the heading record.
std::string TrafficFileHeader(const TrafficFileInfo& info, bool csv);

class TrafficLog : public TrafficObserver {
 public:
  // The newest `capacity` lines are kept. time_of_day gives milliseconds since midnight.
  // A received line ends with "]$" and a carriage return, when the link sends again, or when
  // it reaches kMaxLineBytes.
  static constexpr std::size_t kMaxLineBytes = 512;
  TrafficLog(std::function<std::uint32_t()> time_of_day, std::size_t capacity = 5000);

  void sent(const Bytes& bytes) override;
  void received(const Bytes& bytes) override;
  void arrived(std::size_t waiting) override;
  void connected(const std::string& port, const std::string& device) override;
  void disconnected() override;
  void portLost() override;
  void portError(const std::string& port, const std::string& message,
                 const std::string& detail) override;
  void transactionEnded(const Bytes& line, const std::optional<std::string>& reply,
                        std::uint32_t waited_ms) override;
  void notSent(const Bytes& line) override;
  void flooded(const std::string& reason) override;
  void readStarted(const std::string& what) override;
  void readEnded(const std::string& what) override;

  // How many received bytes wait in the port, untaken. Asked at each send: the link drops
  // waiting bytes before a waited send, and those must not lend their arrival times to the
  // bytes that come after. Without it, arrival times are matched newest first.
  void setWaiting(std::function<std::size_t()> waiting) { waiting_ = std::move(waiting); }

  // The lines kept, oldest first; lines.front().number - 1 lines were dropped before them.
  const std::deque<TrafficLine>& lines() const { return lines_; }
  // Received bytes not yet ended as a line.
  const Bytes& pending() const { return pending_; }
  std::uint64_t total() const { return total_; }
  std::size_t capacity() const { return capacity_; }
  // The port and device of the last connection ("" before the first).
  const std::string& port() const { return port_; }
  const std::string& device() const { return device_; }
  void clear();
  // Called after lines were added (possibly several at once, older ones possibly dropped).
  void onChanged(std::function<void()> h) { changed_ = std::move(h); }
  // Called with every line as it is added (the file recorder).
  void onLine(std::function<void(const TrafficLine&)> h) { line_ = std::move(h); }

 private:
  void add(TrafficLine line);
  void event(TrafficEvent kind, std::string text);
  void endPending();
  void forgetArrivals();
  void changed();

  struct Arrival {
    std::size_t count;
    std::uint32_t time_ms;
  };

  std::function<std::uint32_t()> time_of_day_;
  std::size_t capacity_;
  std::deque<TrafficLine> lines_;
  Bytes pending_;
  std::uint32_t pending_first_ms_ = 0;
  std::uint32_t pending_last_ms_ = 0;
  // Bytes the port announced and the link has not taken yet, oldest first, with their times.
  std::deque<Arrival> arrivals_;
  std::size_t announced_ = 0;  // their sum
  std::uint64_t total_ = 0;
  std::optional<std::uint32_t> last_ms_;
  std::string port_, device_;
  std::function<std::size_t()> waiting_;
  std::function<void()> changed_;
  std::function<void(const TrafficLine&)> line_;
};

// Appends every line of a log to a file as it is added, each line written through at once.
// The writing itself is injected (append returns false when the write failed). The first
// failure ends the recording and is reported once through `failed`; the log keeps recording
// to memory.
class TrafficRecorder {
 public:
  using Append = std::function<bool(const std::string& text)>;
  TrafficRecorder(TrafficLog& log, std::function<void()> failed);
  ~TrafficRecorder();
  TrafficRecorder(const TrafficRecorder&) = delete;
  TrafficRecorder& operator=(const TrafficRecorder&) = delete;

  // Starts appending through `append`, first the header; false (and not recording) when the
  // header could not be written.
  bool start(Append append, const std::string& header);
  void stop();
  bool recording() const { return static_cast<bool>(append_); }

 private:
  void write(const std::string& text);

  TrafficLog& log_;
  std::function<void()> failed_;
  Append append_;
};

}  // namespace qx
