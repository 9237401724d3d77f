#pragma once
// Input that keeps coming where a receiver sends a short reply or nothing at all: a wrong port
// (a video stream, a web server, a chatty service) or a misbehaving serial server. A serial
// line bounds its own rate; a network peer does not. The link counts what comes, keeps no more
// than a reply can hold, and names the cause when no reply came.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qx {

// The most bytes one reply of the receiver holds, terminator included (its longest line is far
// shorter). Input beyond it that frames no reply is counted, not kept.
inline constexpr std::size_t kReplyBound = 4096;

// The most bytes a port hands over at a time, and holds before it stops reading from its device
// or connection: the rest waits there (or in the system), so one receive step never takes more.
inline constexpr std::size_t kPortInputChunk = 64 * 1024;

// Counts the bytes that came since start() and when the last of them came; judges the count
// against what a reply can hold.
class FloodMeter {
 public:
  void start(std::uint32_t now_ms) {
    bytes_ = 0;
    start_ms_ = last_ms_ = now_ms;
  }
  void add(std::size_t n, std::uint32_t now_ms) {
    if (n == 0) return;
    bytes_ += n;
    last_ms_ = now_ms;
  }
  std::uint64_t bytes() const { return bytes_; }
  // From start() to the last byte counted (modulo 2^32, as the clock).
  std::uint32_t spanMs() const { return last_ms_ - start_ms_; }
  // More came than any reply holds.
  bool flooded() const { return bytes_ > kReplyBound; }
  // "the port sends data without pause (N bytes in M ms): not a receiver, or the wrong port"
  std::string reason() const;

 private:
  std::uint64_t bytes_ = 0;
  std::uint32_t start_ms_ = 0;
  std::uint32_t last_ms_ = 0;
};

// The reason for a count of bytes over a time, in the words above.
std::string FloodReason(std::uint64_t bytes, std::uint32_t ms);

// Bytes kept up to a bound, the rest only counted: the noise a transaction reports.
class BoundedText {
 public:
  explicit BoundedText(std::size_t keep) : keep_(keep) {}
  void append(std::string_view s);
  void clear() {
    kept_.clear();
    dropped_ = 0;
  }
  const std::string& kept() const { return kept_; }
  std::uint64_t dropped() const { return dropped_; }
  bool empty() const { return kept_.empty() && dropped_ == 0; }

 private:
  std::size_t keep_;
  std::string kept_;
  std::uint64_t dropped_ = 0;
};

}  // namespace qx
