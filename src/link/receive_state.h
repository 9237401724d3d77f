#pragma once
// What the receive poll keeps of the bytes that arrive: the text and raw bytes of the waited
// transaction, the state of its "]$" + CR terminator, and the log pane's byte count. A value
// type without a port or controls; the link owns one and feeds it each batch.

#include <cstdint>
#include <string>
#include <string_view>

#include "codec/hex_codec.h"
#include "format/text.h"
#include "platform/services.h"

namespace qx {

// The reply terminator of every line: "]$" and a carriage return (kCr).
inline constexpr std::string_view kTerminator = "]$\r";

class ReceiveState {
 public:
  // The log pane is cleared when its count passes this, and at the start of a batch when
  // auto-clear is on and the count has passed kAutoClearAbove.
  static constexpr std::uint32_t kLogClearAbove = 65530;
  static constexpr std::uint32_t kAutoClearAbove = 300;

  // log_count: the byte count to start from (a log that already holds bytes).
  explicit ReceiveState(std::uint32_t log_count = 0) : log_count_(log_count) {}

  // A waited transaction begins: an empty text, terminator and count; waiting.
  void startWaiting();
  // The transaction stops waiting (its reply came or its time ran out).
  void stopWaiting() { awaiting_ = false; }
  // The raw bytes kept so far are dropped (just before a waited transaction sends).
  void discardBytes() { byte_len_ = 0; }
  // The log pane was cleared (Clear button, a new connection): the text and count restart.
  void clearLog();
  // Start-up: nothing received, nothing awaited.
  void reset();

  // Lines held during a waited transaction go out after it: their answers are counted, each
  // restarting the framing, and never kept as text or raw bytes.
  void startSettling();
  // A new round of held lines: the count of answers starts at 0, framing afresh.
  void nextSettlingRound();
  // The held lines' answers are done with: framing and text restart.
  void endSettling();
  // Answers framed since the round began.
  int answersSeen() const { return answers_seen_; }

  struct Outcome {
    bool log_cleared = false;  // the log pane must be emptied
    bool completed = false;    // the terminator of the waited reply was completed
  };
  // Takes one batch of received bytes. Outside a waited transaction bytes are only counted.
  Outcome take(const Bytes& batch, bool auto_clear);

  bool awaiting() const { return awaiting_; }
  // The text received since the waited transaction began: its newest bytes, about twice
  // kReplyBound at most (a reply that ends now began within kReplyBound of its end).
  const std::string& text() const { return text_; }
  // Bytes of that text dropped from its start, counted only.
  std::uint64_t textDropped() const { return text_dropped_; }
  // "", "]", "]$" or "]$\r" (complete: stays so until the next waited transaction).
  const std::string& terminator() const { return term_state_; }
  std::uint32_t logCount() const { return log_count_; }
  // The transaction's first bytes, raw (at most kCodecBufSize).
  const CodecBuf& bytes() const { return bytes_; }
  std::size_t byteCount() const { return byte_len_; }

 private:
  bool awaiting_ = false;
  bool settling_ = false;
  int answers_seen_ = 0;
  std::string text_;
  std::uint64_t text_dropped_ = 0;
  std::string term_state_;
  std::uint32_t log_count_ = 0;
  CodecBuf bytes_{};
  std::size_t byte_len_ = 0;
};

}  // namespace qx
