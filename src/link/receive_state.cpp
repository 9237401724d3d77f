#include "link/receive_state.h"

#include "link/flood_meter.h"

namespace qx {

void ReceiveState::startWaiting() {
  log_count_ = 0;
  text_.clear();
  text_dropped_ = 0;
  term_state_.clear();
  awaiting_ = true;
}

void ReceiveState::startSettling() {
  settling_ = true;
  nextSettlingRound();
}

void ReceiveState::nextSettlingRound() {
  answers_seen_ = 0;
  term_state_.clear();
}

void ReceiveState::endSettling() {
  term_state_.clear();
  text_.clear();
  text_dropped_ = 0;
  settling_ = false;
}

void ReceiveState::clearLog() {
  text_.clear();
  text_dropped_ = 0;
  log_count_ = 0;
}

void ReceiveState::reset() {
  awaiting_ = false;
  clearLog();
}

ReceiveState::Outcome ReceiveState::take(const Bytes& batch, bool auto_clear) {
  Outcome out;
  if (auto_clear && log_count_ > kAutoClearAbove) {
    out.log_cleared = true;
    log_count_ = 0;
  }
  for (std::uint8_t b : batch) {
    if (text_.size() < 2 * kReplyBound) {
      text_.push_back(static_cast<char>(b));
    } else if (term_state_ != kTerminator) {
      // A reply is at most kReplyBound long: what lies further back is no part of one.
      const std::size_t cut = text_.size() - kReplyBound;
      text_.erase(0, cut);
      text_dropped_ += cut;
      text_.push_back(static_cast<char>(b));
    } else {
      ++text_dropped_;  // after a complete reply: its text holds enough
    }
    ++log_count_;
    // The store keeps the first bytes; later ones are kept in the text only. Answers to held
    // lines leave it to the reply of the transaction before them.
    if (!settling_ && byte_len_ < bytes_.size()) bytes_[byte_len_++] = b;
    if (awaiting_) {
      if (term_state_ == kTerminator) {
        // complete: stays complete until the next waited transaction
      } else if (term_state_.empty()) {
        if (b == ']') term_state_ = "]";
      } else if (term_state_ == "]") {
        term_state_ = b == '$' ? "]$" : "";
      } else if (term_state_ == "]$") {
        term_state_ = b == kCr ? std::string(kTerminator) : std::string();
      }
      if (term_state_ == kTerminator) {
        if (settling_) {
          // An answer to a held line: counted, then framing starts afresh for the next one.
          ++answers_seen_;
          term_state_.clear();
          text_.clear();
        } else {
          out.completed = true;
        }
      }
    } else {
      text_.clear();
      byte_len_ = 0;
    }
    if (log_count_ > kLogClearAbove) {
      log_count_ = 0;
      out.log_cleared = true;
    }
  }
  return out;
}

}  // namespace qx
