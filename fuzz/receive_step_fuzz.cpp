// The receive step's state fed random batches, inside and outside waited transactions: the
// terminator state, the raw byte store, the completion of a reply and the log pane's counting
// rules are checked after every batch against the rules they follow. The link feeds its
// ReceiveState exactly so on each receive tick. A transaction's text longer than twice what a
// reply holds is checked to be a bounded piece of it, the rest counted.
//
// Input: two bytes of starting log count, then steps of [control byte, batch length, batch].
// Control bits: 1 starts a waited transaction (as a waited send does before sending), 2 ends it,
// 4 sets auto-clear to bit 3.

#include <algorithm>
#include <string>

#include "fuzz_support.h"
#include "link/flood_meter.h"
#include "link/receive_state.h"

namespace {

constexpr std::uint32_t kLogClearAbove = 65530;
constexpr std::uint32_t kAutoClearAbove = 300;

// What the state should hold, by the rules of the receive step.
struct Expected {
  std::uint32_t log_count = 0;
  std::string text;  // since the transaction started
  std::string term_state;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  qx::fuzz::Input in(data, size);
  Expected e;
  e.log_count = std::min<std::uint32_t>(in.u16(), kLogClearAbove);
  qx::ReceiveState rx(e.log_count);
  bool auto_clear = false;

  while (!in.empty()) {
    const std::uint8_t control = in.byte();
    if (control & 1) {
      // A waited transaction starts: what a waited send does before sending.
      rx.startWaiting();
      rx.discardBytes();
      e.log_count = 0;
      e.text.clear();
      e.term_state.clear();
    }
    if (control & 2) rx.stopWaiting();
    if (control & 4) auto_clear = (control & 8) != 0;
    const std::string batch = in.take(in.byte());

    bool cleared = false;
    if (auto_clear && e.log_count > kAutoClearAbove) {
      e.log_count = 0;
      cleared = true;
    }
    for (char b : batch) {
      if (++e.log_count > kLogClearAbove) {
        e.log_count = 0;
        cleared = true;
      }
      if (rx.awaiting()) {
        e.text.push_back(b);
        qx::fuzz::FeedTerminator(e.term_state, b);
      }
    }

    const auto out = rx.take(qx::Bytes(batch.begin(), batch.end()), auto_clear);

    QX_FUZZ_CHECK(rx.terminator().empty() || rx.terminator() == "]" || rx.terminator() == "]$" ||
                  rx.terminator() == "]$\r");
    QX_FUZZ_CHECK(rx.byteCount() <= qx::kCodecBufSize);
    QX_FUZZ_CHECK(rx.logCount() == e.log_count && rx.logCount() <= kLogClearAbove);
    QX_FUZZ_CHECK(out.log_cleared == cleared);
    if (rx.awaiting()) {
      if (e.text.size() <= 2 * qx::kReplyBound) {
        QX_FUZZ_CHECK(rx.text() == e.text);
      } else {
        // Past what a reply holds the text is a bounded piece of it; the rest is counted.
        QX_FUZZ_CHECK(rx.text().size() <= 2 * qx::kReplyBound);
        QX_FUZZ_CHECK(rx.text().size() + rx.textDropped() == e.text.size());
        QX_FUZZ_CHECK(e.text.find(rx.text()) != std::string::npos);
      }
      QX_FUZZ_CHECK(rx.terminator() == e.term_state);
      // The store holds the transaction's first 75 bytes.
      const std::size_t kept = std::min(e.text.size(), qx::kCodecBufSize);
      QX_FUZZ_CHECK(rx.byteCount() == kept);
      for (std::size_t i = 0; i < kept; ++i)
        QX_FUZZ_CHECK(rx.bytes()[i] == static_cast<std::uint8_t>(e.text[i]));
      // A batch completes the reply when the terminator is complete after it.
      QX_FUZZ_CHECK(out.completed == (e.term_state == "]$\r" && !batch.empty()));
    } else {
      // Outside a waited transaction bytes are counted, nothing else.
      QX_FUZZ_CHECK(!out.completed);
      if (!batch.empty()) QX_FUZZ_CHECK(rx.text().empty() && rx.byteCount() == 0);
    }
  }
  return 0;
}
