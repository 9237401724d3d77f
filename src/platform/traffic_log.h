#pragma once
// What the serial link says and hears, line by line, for the traffic monitor. The link reports
// its bytes to a TrafficObserver when one is attached (none is while the monitor is closed);
// TrafficLog is the observer that keeps the newest lines for the monitor window.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>

#include "platform/services.h"

namespace qx {

class TrafficObserver {
 public:
  virtual ~TrafficObserver() = default;
  // Bytes handed to the port, one whole send at a time.
  virtual void sent(const Bytes& bytes) = 0;
  // Bytes taken from the port, as they come (a line may arrive in pieces).
  virtual void received(const Bytes& bytes) = 0;
};

enum class TrafficDirection { Sent, Received };

struct TrafficLine {
  std::uint64_t number = 0;   // counts from 1 over the log's whole life
  std::uint32_t time_ms = 0;  // milliseconds since midnight, when the line was complete
  TrafficDirection direction = TrafficDirection::Sent;
  Bytes bytes;
};

// "WP_Aspect[16:9]$<CR>": printable bytes as themselves, others by name or in hex ("<1B>").
std::string VisibleText(const Bytes& bytes);
// "57 50 5F": two upper-case hex digits a byte, blank separated.
std::string HexText(const Bytes& bytes);
// "14:03:07.042"
std::string TimeOfDayText(std::uint32_t ms_since_midnight);
// One line as the monitor copies and saves it: time, direction, text, hex, tab separated.
std::string TrafficLineText(const TrafficLine& line);

class TrafficLog : public TrafficObserver {
 public:
  // The newest `capacity` lines are kept. time_of_day gives milliseconds since midnight.
  // A received line ends with "]$" and a carriage return, when the link sends again, or when
  // it reaches kMaxLineBytes.
  static constexpr std::size_t kMaxLineBytes = 512;
  TrafficLog(std::function<std::uint32_t()> time_of_day, std::size_t capacity = 5000);

  void sent(const Bytes& bytes) override;
  void received(const Bytes& bytes) override;

  // The lines kept, oldest first; lines.front().number - 1 lines were dropped before them.
  const std::deque<TrafficLine>& lines() const { return lines_; }
  // Received bytes not yet ended as a line.
  const Bytes& pending() const { return pending_; }
  std::uint64_t total() const { return total_; }
  std::size_t capacity() const { return capacity_; }
  void clear();
  // Called after lines were added (possibly several at once, older ones possibly dropped).
  void onChanged(std::function<void()> h) { changed_ = std::move(h); }

 private:
  void add(TrafficDirection d, Bytes bytes);
  void endPending();

  std::function<std::uint32_t()> time_of_day_;
  std::size_t capacity_;
  std::deque<TrafficLine> lines_;
  Bytes pending_;
  std::uint64_t total_ = 0;
  std::function<void()> changed_;
};

}  // namespace qx
