/*
 * Keeps a bounded log of traffic as lines: each send is one line, while received bytes gather in
 * pending_ until they end with "]$\r" or reach kMaxLineBytes. A send first closes any pending
 * received line. Each line gets a running number and the supplied time of day when added, and the
 * oldest lines go beyond capacity. changed_, when set, runs after each send, after a receive only
 * when a line was added, and after clear.
 */
#include "platform/traffic_log.h"

#include <cstdio>

namespace qx {

namespace {

constexpr const char* kHexDigits = "0123456789ABCDEF";

bool endsWithTerminator(const Bytes& b) {
  const std::size_t n = b.size();
  return n >= 3 && b[n - 3] == ']' && b[n - 2] == '$' && b[n - 1] == '\r';
}

}  // namespace

std::string VisibleText(const Bytes& bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::uint8_t b : bytes) {
    if (b >= 32 && b <= 126) {
      out.push_back(static_cast<char>(b));
    } else if (b == '\r') {
      out += "<CR>";
    } else if (b == '\n') {
      out += "<LF>";
    } else {
      out += '<';
      out.push_back(kHexDigits[b >> 4]);
      out.push_back(kHexDigits[b & 15]);
      out += '>';
    }
  }
  return out;
}

std::string HexText(const Bytes& bytes) {
  std::string out;
  out.reserve(bytes.size() * 3);
  for (std::uint8_t b : bytes) {
    if (!out.empty()) out.push_back(' ');
    out.push_back(kHexDigits[b >> 4]);
    out.push_back(kHexDigits[b & 15]);
  }
  return out;
}

std::string TimeOfDayText(std::uint32_t ms) {
  // Wraps to one day: 90061001 ms becomes 3661001, shown as 01:01:01.001.
  ms %= 24u * 3600u * 1000u;
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02u:%02u:%02u.%03u", ms / 3600000u, ms / 60000u % 60u,
                ms / 1000u % 60u, ms % 1000u);
  return buf;
}

std::string TrafficLineText(const TrafficLine& line) {
  return TimeOfDayText(line.time_ms) + '\t' +
         (line.direction == TrafficDirection::Sent ? "sent" : "received") + '\t' +
         VisibleText(line.bytes) + '\t' + HexText(line.bytes);
}

TrafficLog::TrafficLog(std::function<std::uint32_t()> time_of_day, std::size_t capacity)
    : time_of_day_(std::move(time_of_day)), capacity_(capacity > 0 ? capacity : 1) {}

void TrafficLog::add(TrafficDirection d, Bytes bytes) {
  // total_ counts every line ever added, so numbers keep rising after old lines are dropped.
  lines_.push_back(TrafficLine{++total_, time_of_day_(), d, std::move(bytes)});
  while (lines_.size() > capacity_) lines_.pop_front();
}

void TrafficLog::endPending() {
  if (pending_.empty()) return;
  add(TrafficDirection::Received, std::move(pending_));
  // The moved-from buffer is emptied explicitly before the next byte is appended.
  pending_.clear();
}

void TrafficLog::sent(const Bytes& bytes) {
  // What was heard before this send is a line of its own, even without its terminator.
  endPending();
  add(TrafficDirection::Sent, bytes);
  if (changed_) changed_();
}

void TrafficLog::received(const Bytes& bytes) {
  const std::uint64_t before = total_;
  for (std::uint8_t b : bytes) {
    pending_.push_back(b);
    if (endsWithTerminator(pending_) || pending_.size() >= kMaxLineBytes) endPending();
  }
  if (total_ != before && changed_) changed_();
}

// total_ is not reset, so numbering continues after a clear.
void TrafficLog::clear() {
  lines_.clear();
  pending_.clear();
  if (changed_) changed_();
}

}  // namespace qx
