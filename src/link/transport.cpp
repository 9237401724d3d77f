#include "link/transport.h"

#include "link/reply_frame.h"

namespace qx {

Transport::Transport(SerialPort& port, Clock& clock, EventPump& pump, TransportTiming timing,
                     Timer* receive_timer)
    : port_(port), clock_(clock), pump_(pump), timing_(timing), timer_(receive_timer) {
  if (timer_) timer_->onTick([this] { receiveStep(); });
  port_.onReadyRead([this] {
    // The observer stamps the bytes as they arrive. With a receive timer they wait for its
    // tick, as the window always took them.
    if (observer_) observer_->arrived(port_.inBufferCount());
    if (!timer_) receiveStep();
  });
  port_.onLost([this] { portLost(); });
}

void Transport::portLost() {
  held_.clear();
  if (!open_) return;
  open_ = false;
  if (observer_) observer_->portLost();
  // A wait under way ends now: nothing more can arrive.
  if (!timer_) pump_.wake();
  if (lost_) lost_();
}

void Transport::reset() {
  open_ = false;
  delay_depth_ = 0;
  rx_.reset();
}

PortOpenResult Transport::open(int port_number) {
  held_.clear();  // lines meant for the port that was open
  if (open_) port_.close();
  return opened(port_.open(port_number, kReceiverLine), "COM" + std::to_string(port_number));
}

PortOpenResult Transport::openDevice(const std::string& device) {
  held_.clear();
  if (open_) port_.close();
  return opened(port_.openDevice(device, kReceiverLine), device);
}

PortOpenResult Transport::opened(PortOpenResult r, const std::string& name) {
  if (!r.ok) return r;
  open_ = true;
  if (observer_) observer_->connected(name, r.device);
  rx_.clearLog();
  frames_.clear();
  startPoll();
  return r;
}

void Transport::close() {
  held_.clear();
  if (!open_) return;
  port_.close();
  open_ = false;
  if (observer_) observer_->disconnected();
}

void Transport::startPoll() {
  if (timer_) timer_->start();
}

Reply Transport::transact(std::string_view line, const Expect& expect) {
  return transact(Bytes(line.begin(), line.end()), expect);
}

Reply Transport::transact(const Bytes& data, const Expect& expect) {
  Reply r;
  reply_done_ = false;
  if (!open_) {
    r.status = Reply::Status::Closed;
    return r;
  }
  // A waited send asked for while a waited transaction waits: the outer transaction's bytes and
  // reply stay undisturbed. (A not-waited one is held: sendNoWait.)
  if (rx_.awaiting()) {
    r.status = Reply::Status::Refused;
    return r;
  }
  rx_.startWaiting();
  reply_seen_ = false;
  expect_ = expect;
  other_.clear();
  // Bounded drain: a port that cannot send ends the transaction like one without a reply.
  if (!port_.drain(timing_.drain_bound_ms)) {
    held_.clear();
    rx_.stopWaiting();
    if (observer_) observer_->notSent(data);
    r.status = open_ ? Reply::Status::NoReply : Reply::Status::Lost;
    return r;
  }
  // What arrived before the send (late answers to lines sent without waiting) is dropped.
  port_.discardInput();
  rx_.discardBytes();
  frames_.clear();
  noise_.clear();
  sent_line_.assign(data.begin(), data.end());
  const std::uint32_t start = clock_.nowMs();
  meter_.start(start);
  port_.output(data);
  if (observer_) observer_->sent(data);
  startPoll();
  waitForReply();
  r.waited_ms = clock_.nowMs() - start;
  const FloodMeter during_wait = meter_;
  if (!reply_seen_ && expect_.counted && !expect_.word.empty()) {
    // The wait is over: a counted reply whose count was wrong ends at its terminator.
    expect_.counted = false;
    reply_seen_ = takeFrames();
  }
  if (observer_)
    observer_->transactionEnded(data, reply_seen_ ? std::optional(reply_text_) : std::nullopt,
                                r.waited_ms);
  sendHeld();
  rx_.stopWaiting();
  reply_done_ = reply_seen_;
  if (reply_seen_) {
    r.status = Reply::Status::Ok;
    r.text = reply_text_;
    r.noise = noise_.kept();
    r.noise_dropped = noise_.dropped();
  } else if (!open_) {
    r.status = Reply::Status::Lost;
  } else {
    r.status = other_.empty() ? Reply::Status::NoReply : Reply::Status::WrongWord;
    r.other = other_;
    if (expect_.word.empty()) {
      r.noise = rx_.text();
      r.noise_dropped = rx_.textDropped();
    } else {
      BoundedText all = noise_;
      all.append(frames_);
      r.noise = all.kept();
      r.noise_dropped = all.dropped();
    }
    if (during_wait.flooded()) {
      r.flood = during_wait.reason();
      if (observer_) observer_->flooded(r.flood);
    }
  }
  expect_ = {};
  return r;
}

void Transport::waitForReply() {
  if (timer_) {
    // The window's wait: whole rounds of the reply pause, the reply taken at a receive tick.
    for (int i = 0; i < timing_.reply_rounds && !reply_seen_; ++i) delay(timing_.reply_pause_s);
    return;
  }
  waitUntil([this] { return reply_seen_; });
}

// Bytes are taken as they arrive: the wait ends when done() holds, the port is gone, or one
// transaction's time has passed.
void Transport::waitUntil(const std::function<bool()>& done) {
  const std::uint32_t start = clock_.nowMs();
  const auto limit = static_cast<std::uint32_t>(static_cast<double>(timing_.reply_pause_s) *
                                                1000.0 * static_cast<double>(timing_.reply_rounds));
  ++delay_depth_;
  while (!done() && open_) {
    const std::uint32_t elapsed = clock_.nowMs() - start;
    if (elapsed >= limit) break;
    pump_.waitFor(limit - elapsed);
  }
  --delay_depth_;
}

// Takes every complete reply in the bytes received since the send, when a word is expected:
// the reply for that word ends the wait; replies of other words and the echo of a query are
// passed over. True when the reply came.
bool Transport::takeFrames() {
  const std::string& word = expect_.word;
  for (;;) {
    auto len = expect_.counted ? CountedReplyFrameLength(frames_) : ReplyFrameLength(frames_);
    if (!len) return false;
    std::string reply = frames_.substr(0, *len);
    frames_.erase(0, *len);
    // Bytes before the word (line noise, a garbled start) are no part of the reply: kept apart,
    // so they are reported as what they are.
    const std::size_t at = word.empty() ? 0 : reply.find(word);
    if (at != std::string::npos && at > 0) {
      noise_.append(std::string_view(reply).substr(0, at));
      reply.erase(0, at);
    }
    // A device that echoes the line: the echo of a query is not its answer.
    const bool echo =
        reply == sent_line_ && reply.size() > word.size() && reply[word.size()] == '?';
    if (!echo && reply.compare(0, word.size(), word) == 0) {
      reply_text_ = std::move(reply);
      return true;
    }
    if (other_.empty() && !echo) other_ = reply;
  }
}

// Sends the lines held during the transaction that just ended, in the order asked, and waits
// (as long as one transaction at most) for their answers, so that an answer never frames the
// reply of the caller's next transaction. Lines asked for meanwhile join the end of the queue.
void Transport::sendHeld() {
  if (held_.empty()) return;
  rx_.startSettling();
  while (!held_.empty()) {
    int sent = 0;
    rx_.nextSettlingRound();
    while (!held_.empty()) {
      const Bytes line = std::move(held_.front());
      held_.pop_front();
      if (!open_ || !port_.drain(timing_.drain_bound_ms)) {
        held_.clear();  // the port is gone or cannot send: nothing more goes out
        break;
      }
      port_.output(line);
      if (observer_) observer_->sent(line);
      ++sent;
    }
    startPoll();
    for (int i = 0; i < timing_.reply_rounds && rx_.answersSeen() < sent && open_; ++i)
      delay(timing_.reply_pause_s);
  }
  rx_.endSettling();
}

SendResult Transport::sendNoWait(std::string_view line) {
  return sendNoWait(Bytes(line.begin(), line.end()));
}

SendResult Transport::sendNoWait(const Bytes& bytes) {
  if (!open_) return SendResult::Closed;
  if (rx_.awaiting()) {
    // Sent when the waiting transaction ends; its bytes never mix with that transaction's.
    held_.push_back(bytes);
    return SendResult::Held;
  }
  if (!port_.drain(timing_.drain_bound_ms)) return SendResult::Unsent;
  port_.output(bytes);
  if (observer_) observer_->sent(bytes);
  startPoll();
  if (!timer_) {
    // Bytes taken as they arrive: wait (as long as one transaction at most) for the line's
    // answer and count it, so that it never passes for the reply of the next transaction nor
    // is talked over by the next line. A receiver that does not answer only costs the wait.
    rx_.startWaiting();
    rx_.startSettling();
    waitUntil([this] { return rx_.answersSeen() >= 1; });
    const bool answered = rx_.answersSeen() >= 1;
    rx_.endSettling();
    rx_.stopWaiting();
    if (!open_) return SendResult::Unsent;
    return answered ? SendResult::Sent : SendResult::Unanswered;
  }
  return SendResult::Sent;
}

void Transport::delay(float s) {
  ++delay_depth_;
  const std::uint32_t start = clock_.nowMs();
  // The first whole millisecond count that is strictly more than s.
  std::uint32_t target = s > 0 ? static_cast<std::uint32_t>(static_cast<double>(s) * 1000.0) : 0;
  while (!(static_cast<float>(target / 1000.0) > s)) ++target;
  for (;;) {
    const std::uint32_t elapsed = clock_.nowMs() - start;  // modulo 2^32
    if (static_cast<float>(elapsed / 1000.0) > s) break;
    pump_.waitFor(target - elapsed);
  }
  --delay_depth_;
}

void Transport::receiveStep() {
  if (port_.inBufferCount() == 0) return;
  if (timer_) {
    timer_->stop();
    pump_.doEvents();
  }
  const Bytes batch = port_.input();
  if (observer_ && !batch.empty()) observer_->received(batch);
  if (rx_.awaiting()) meter_.add(batch.size(), clock_.nowMs());
  const ReceiveState::Outcome out = rx_.take(batch, auto_clear_);
  if (out.log_cleared && log_cleared_) log_cleared_();
  if (rx_.awaiting() && !reply_seen_) {
    if (expect_.word.empty()) {
      if (out.completed) {
        reply_text_ = rx_.text();
        reply_seen_ = true;
      }
    } else {
      frames_.append(batch.begin(), batch.end());
      reply_seen_ = takeFrames();
      if (!reply_seen_ && frames_.size() > 2 * kReplyBound) {
        // No reply is longer than kReplyBound: bytes further back than that from the newest
        // begin none. They are noise, counted beyond what noise keeps.
        const std::size_t cut = frames_.size() - kReplyBound;
        noise_.append(std::string_view(frames_).substr(0, cut));
        frames_.erase(0, cut);
      }
    }
    if (reply_seen_) reply_done_ = true;
  }
  if (timer_) {
    timer_->start();
    pump_.doEvents();
  } else if (rx_.awaiting()) {
    pump_.wake();  // the wait under way looks at what came
  }
}

}  // namespace qx
