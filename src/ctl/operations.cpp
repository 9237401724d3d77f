#include "ctl/operations.h"

#include <algorithm>
#include <map>

#include "ctl/setting_kinds.h"
#include "projector/display_commands.h"
#include "projector/port_settings.h"
#include "receiver/panel_keys.h"
#include "receiver/vocabulary.h"

namespace qx::ctl {

namespace {

// How many of a flood's first bytes its report shows.
constexpr std::size_t kFloodStartShown = 32;

std::string failureText(const Reply& o, const std::string& what) {
  switch (o.status) {
    case Reply::Status::Ok:
      break;
    case Reply::Status::NoReply:
    case Reply::Status::WrongWord:
      // More came than any reply holds: the cause, not the bytes, is what the user needs.
      if (!o.flood.empty()) {
        const std::string start = Visible(o.noise.substr(0, kFloodStartShown));
        return "no reply to " + what + ": " + o.flood +
               (start.empty() ? std::string() : "; it began \"" + start + "...\"");
      }
      if (o.status == Reply::Status::WrongWord)
        return "the reply to " + what + " was for another command: \"" + Visible(o.other) + "\"";
      if (!o.noise.empty())
        return "no reply to " + what + "; what came instead: \"" + Visible(o.noise) + "\"";
      return "no reply to " + what;
    case Reply::Status::Lost:
    case Reply::Status::Closed:
    case Reply::Status::Refused:
      return "the port was lost (the receiver hung up or the adapter was pulled) at " + what;
  }
  return {};
}

void fail(PortResult& r, const Reply& o, const std::string& what) {
  r.exit = kExitNoReply;
  r.error = failureText(o, what);
}

void interrupted(PortResult& r) {
  r.exit = kExitInterrupted;
  r.error = "interrupted; stopped after the transaction under way";
}

// The identify word, whose answer chooses the input list's layout.
std::string identifyWord() {
  for (const qx::Setting& row : ReceiverSettings())
    if (row.readback == ReadbackRule::InputLayout) return std::string(row.word);
  return {};
}

// The input list: its entries follow the receiver's layout.
bool isInput(const Setting& s) { return s.row && !s.row->dual_entries.empty(); }

std::string visibleLine(const std::string& line) { return Visible(line); }

// The value of a query reply, or nothing when the reply does not answer the word.
std::optional<std::string> valueOf(const Reply& o, const std::string& word) {
  return QueryReplyValue(word, o.text);
}

}  // namespace

const char* StateText(SettingState state) {
  switch (state) {
    case SettingState::Unchanged:
      return "unchanged";
    case SettingState::Changed:
      return "changed";
    case SettingState::Failed:
      return "failed";
    case SettingState::NotVerified:
      return "not verified";
    case SettingState::NotSent:
      return "not sent";
  }
  return "";
}

void Wire::pace() {
  if (options_.pace_ms > 0) t_->delay(static_cast<float>(options_.pace_ms) / 1000.0f);
}

Reply Wire::ask(const std::string& line, const std::string& word, bool counted) {
  if (dry()) {
    result_.dry_lines.push_back(visibleLine(line));
    return {};
  }
  pace();
  return t_->transact(line, Expect{word, counted});
}

SendResult Wire::tell(const std::string& line) {
  if (dry()) {
    result_.dry_lines.push_back(visibleLine(line));
    return SendResult::Sent;
  }
  pace();
  return t_->sendNoWait(line);
}

void Wire::pause(float s) {
  if (!dry()) t_->delay(s);
}

void Wire::progress(int done, int total) {
  if (!dry() && options_.progress)
    options_.progress(std::string(phase_) + " " + std::to_string(done) + "/" +
                      std::to_string(total));
}

std::string KeyWord(const std::string& key) {
  if (SameText(key, "menu")) return std::string(kKeyMenuWord);
  if (SameText(key, "minus")) return std::string(kKeyMinusWord);
  if (SameText(key, "plus")) return std::string(kKeyPlusWord);
  return {};
}

void RunInfo(Wire& wire, PortResult& r) {
  // As the window's Get, without its baud-rate step (which sends the value back).
  // Both rows are looked up before anything is sent; a table without one is a fault of the
  // build, reported as such rather than followed through a null row.
  const qx::Setting* rx_row = qx::FindSettingByKey("lab_fw_ver_rx");
  const qx::Setting* tx_row = qx::FindSettingByKey("lab_fw_ver_tx");
  if (!rx_row || !tx_row) {
    r.exit = kExitUsage;
    r.error = std::string("the settings table has no row ") +
              (rx_row ? "lab_fw_ver_tx" : "lab_fw_ver_rx") + " (a fault of this build)";
    return;
  }
  const std::string rx_word(rx_row->word);
  const std::string tx_word(tx_row->word);
  const Reply rx = wire.ask(QueryLine(rx_word), rx_word);
  if (rx.ok()) {
    if (auto v = valueOf(rx, rx_word)) {
      r.fw_receiver = *v;
      r.fw_receiver_ok = true;
    }
  } else if (!wire.dry()) {
    fail(r, rx, "the receiver firmware query");
  }
  if (rx.status == Reply::Status::Lost) return;
  const Reply tx = wire.ask(QueryLine(tx_word), tx_word);
  if (tx.ok()) {
    if (auto v = valueOf(tx, tx_word)) {
      r.fw_transmitter = *v;
      r.fw_transmitter_ok = true;
    }
  } else if (!wire.dry() && r.exit == kExitOk) {
    fail(r, tx, "the transmitter firmware query");
  }
}

void RunRead(Wire& wire, ListSources src, PortResult& r,
             const std::vector<const Setting*>& wanted) {
  const auto want = [&wanted](const Setting& s) {
    return wanted.empty() || std::find(wanted.begin(), wanted.end(), &s) != wanted.end();
  };
  // Each query ends when its reply arrives: the window's pauses after its queries are for its
  // 100 ms receive step, which the command line does not have (--pace adds a gap if needed).
  const auto query = [&](const std::string& word, bool counted) -> std::optional<Reply> {
    if (wire.stopped()) {
      interrupted(r);
      return std::nullopt;
    }
    const Reply o = wire.ask(QueryLine(word), word, counted);
    if (wire.dry()) return o;
    if (!o.ok()) {
      fail(r, o, word + "?");
      return std::nullopt;
    }
    return o;
  };

  // The input list's layout follows the identify answer, asked first as the window's Read does.
  bool need_layout = false;
  for (const Setting& s : AllSettings()) need_layout = need_layout || (want(s) && isInput(s));
  if (need_layout) {
    const std::string word = identifyWord();
    auto o = query(word, false);
    if (!o) return;
    if (!wire.dry()) {
      auto v = valueOf(*o, word);
      if (!v) {
        r.exit = kExitNoReply;
        r.error = "the identify reply does not answer " + word + ": \"" + Visible(o->text) + "\"";
        return;
      }
      src.layout = LayoutFor(*v);
      r.layout = src.layout;
    }
  }

  // One query answers all the settings that travel in one line (the four port values).
  std::map<std::string, Reply> shared;
  int total = 0, done = 0;
  for (const Setting& s : AllSettings()) total += want(s) ? 1 : 0;
  wire.progress(done, total);
  for (const Setting& s : AllSettings()) {
    if (!want(s)) continue;
    const SettingKind& kind = s.rules();
    Reply reply;
    if (const auto it = shared.find(s.word); kind.together() && it != shared.end()) {
      reply = it->second;
    } else {
      auto o = query(s.word, kind.countedReply());
      if (!o) return;
      reply = *o;
      if (kind.together()) shared.emplace(s.word, reply);
    }
    if (wire.dry()) continue;
    ReadValue v{&s, std::nullopt, {}};
    if (auto problem = kind.fromReply(s, reply.text, src, v)) {
      r.exit = kExitNoReply;
      r.error = std::move(*problem);
      return;
    }
    r.values.push_back(std::move(v));
    wire.progress(++done, total);
  }
}

void RunCheck(Wire& wire, ListSources src, const ParsedSettings& settings, PortResult& r) {
  std::vector<const Setting*> wanted;
  for (const Assignment& a : settings.items) wanted.push_back(a.setting);
  RunRead(wire, src, r, wanted);
  if (wire.dry() || r.exit != kExitOk) return;
  for (const Assignment& a : settings.items) {
    const auto it = std::find_if(r.values.begin(), r.values.end(),
                                 [&a](const ReadValue& v) { return v.setting == a.setting; });
    if (it == r.values.end()) continue;
    const SettingKind& kind = a.setting->rules();
    if (it->shown && kind.same(a.value, *it->shown)) continue;
    r.differences.push_back(
        {a.setting->name, kind.written(a.value),
         it->shown ? kind.written(*it->shown) : "(" + Visible(it->raw) + ", none of its values)"});
  }
  r.changed = !r.differences.empty();
  if (r.changed) {
    r.exit = kExitDiffers;
    r.error = std::to_string(r.differences.size()) + " of " +
              std::to_string(settings.items.size()) + " settings differ";
  }
}

namespace {

// One apply on one port, in its phases: read what the receiver holds, compare it with the
// wanted values, send what differs, read back what was sent, and report each setting's state.
class ApplyRun {
 public:
  ApplyRun(Wire& wire, ListSources src, const ParsedSettings& settings, PortResult& r, bool all)
      : wire_(wire), src_(std::move(src)), items_(settings.items), r_(r), all_(all) {
    for (const Assignment& a : items_)
      r_.settings.push_back({a.setting, a.value, std::nullopt, SettingState::NotSent});
  }

  void run() {
    // A dry run reads nothing: every setting is listed as sent.
    if (!wire_.dry() && !readFirst()) return;
    const std::vector<const Assignment*> sent = send(compare());
    if (sent.empty()) return;
    std::optional<PortResult> back = readBack(sent);
    if (back) report(sent, *back);
  }

 private:
  SettingReport& stateOf(const Setting* s) {
    return *std::find_if(r_.settings.begin(), r_.settings.end(),
                         [s](const SettingReport& x) { return x.setting == s; });
  }
  static bool same(const Assignment& a, const std::optional<std::string>& shown) {
    return shown && a.setting->rules().same(a.value, *shown);
  }
  std::vector<const Setting*> settingsOf(const std::vector<const Assignment*>& list) const {
    std::vector<const Setting*> out;
    for (const Assignment* a : list) out.push_back(a->setting);
    return out;
  }

  // Read: what the receiver holds now, and the input list's layout. False when the apply ends
  // here (the read failed, or the receiver does not offer a wanted input).
  bool readFirst() {
    std::vector<const Setting*> wanted;
    for (const Assignment& a : items_) wanted.push_back(a.setting);
    PortResult before;
    wire_.phase("reading");
    RunRead(wire_, src_, before, wanted);
    if (before.exit != kExitOk) {
      r_.exit = before.exit;
      r_.error = "reading the receiver first: " + before.error;
      for (const Assignment& a : items_) r_.not_applied.push_back(a.setting->name);
      return false;
    }
    for (const ReadValue& v : before.values) stateOf(v.setting).before = v.shown;
    if (before.layout) src_.layout = before.layout;
    for (const Assignment& a : items_) {
      if (!isInput(*a.setting)) continue;
      const auto entries = EntriesOf(*a.setting, src_);
      if (FindEntry(entries, a.value)) continue;
      std::string offered;
      for (const Entry& e : entries) offered += (offered.empty() ? "" : ", ") + e.shown;
      r_.exit = kExitUsage;
      r_.error = a.setting->name + ": this receiver does not offer \"" + a.value +
                 "\" (it offers " + offered + "); no setting was sent";
      return false;
    }
    return true;
  }

  // Compare: the settings to send, those that differ (every one with all, or in a dry run),
  // with every setting of the same line; the others stay unchanged.
  std::vector<const Assignment*> compare() {
    std::vector<const Assignment*> to_send;
    for (const Assignment& a : items_) {
      bool differs = all_ || wire_.dry() || !same(a, stateOf(a.setting).before);
      if (!differs && a.setting->rules().together())
        for (const Assignment& b : items_)
          if (b.setting->word == a.setting->word && !same(b, stateOf(b.setting).before))
            differs = true;
      if (differs)
        to_send.push_back(&a);
      else
        stateOf(a.setting).state = SettingState::Unchanged;
    }
    return to_send;
  }

  // Send: each setting in turn, until one is not confirmed or an interrupt comes. Returns the
  // settings sent and confirmed; none when the sending stopped early (nothing is read back).
  std::vector<const Assignment*> send(const std::vector<const Assignment*>& to_send) {
    bool stopped = false;
    std::vector<std::string> sent_words;  // the lines that carried several settings
    std::vector<const Assignment*> sent;
    const int sending = static_cast<int>(to_send.size());
    wire_.phase("sending");
    wire_.progress(0, sending);
    for (const Assignment* a : to_send) {
      const Setting& s = *a->setting;
      if (!stopped && wire_.stopped()) {
        interrupted(r_);
        stopped = true;
      }
      if (stopped) {
        r_.not_applied.push_back(s.name);
        continue;
      }
      const char* together = s.rules().together();
      if (together) {
        if (std::find(sent_words.begin(), sent_words.end(), s.word) != sent_words.end()) {
          r_.applied.push_back(s.name);
          sent.push_back(a);
          continue;
        }
        sent_words.push_back(s.word);
      }
      const Reply o = sendOne(*a);
      if (!wire_.dry() && !o.ok()) {
        fail(r_, o, together ? std::string(together) : s.name);
        stopped = true;
        unconfirmed(s, together ? to_send : std::vector<const Assignment*>{});
        continue;
      }
      r_.applied.push_back(s.name);
      sent.push_back(a);
      wire_.progress(static_cast<int>(sent.size()), sending);
    }
    for (const Assignment* a : sent) stateOf(a->setting).state = SettingState::NotVerified;
    if (!stopped) return sent;
    // Port values listed twice when the port line failed: keep each name once.
    std::vector<std::string> unique;
    for (const auto& n : r_.not_applied)
      if (std::find(unique.begin(), unique.end(), n) == unique.end()) unique.push_back(n);
    r_.not_applied = unique;
    return {};
  }

  // One setting's line, waited for its answer; a line sent without waiting waits for its
  // answer too, so that it is neither talked over by the next line nor taken for the answer to
  // a query of the read-back.
  Reply sendOne(const Assignment& a) {
    const Setting& s = *a.setting;
    const std::string line = s.rules().line(s, a.value, src_, items_);
    r_.changed = r_.changed || !wire_.dry();
    if (s.waited) return wire_.ask(line, s.word);
    Reply o;
    o.status = Reply::Status::Ok;
    const SendResult result = wire_.tell(line);
    if (result == SendResult::Unanswered) o.status = Reply::Status::NoReply;
    if (result == SendResult::Unsent || result == SendResult::Closed)
      o.status = Reply::Status::Lost;
    return o;
  }

  // A line that went out without its confirmation: whether the receiver took it is not known,
  // for its setting and for the others of the same line (among line_mates).
  void unconfirmed(const Setting& s, const std::vector<const Assignment*>& line_mates) {
    stateOf(&s).state = SettingState::NotVerified;
    r_.not_applied.push_back(s.name);
    for (const Assignment* b : line_mates)
      if (b->setting->word == s.word && b->setting != &s) {
        stateOf(b->setting).state = SettingState::NotVerified;
        r_.not_applied.push_back(b->setting->name);
      }
  }

  // Verify: reads back what was sent. Nothing when there is nothing to compare (a dry run,
  // whose lines are listed, or a failed read).
  std::optional<PortResult> readBack(const std::vector<const Assignment*>& sent) {
    PortResult back;
    wire_.phase("verifying");
    RunRead(wire_, src_, back, settingsOf(sent));
    if (wire_.dry()) {
      r_.dry_lines.insert(r_.dry_lines.end(), back.dry_lines.begin(), back.dry_lines.end());
      return std::nullopt;
    }
    if (back.exit != kExitOk) {
      r_.exit = back.exit;
      r_.error = "reading back: " + back.error;
      return std::nullopt;
    }
    return back;
  }

  // Report: each sent setting changed or failed by what was read back; the differences and
  // the exit code.
  void report(const std::vector<const Assignment*>& sent, const PortResult& back) {
    for (const Assignment* a : sent) {
      const auto it = std::find_if(back.values.begin(), back.values.end(),
                                   [a](const ReadValue& v) { return v.setting == a->setting; });
      if (it == back.values.end()) continue;
      if (same(*a, it->shown)) {
        stateOf(a->setting).state = SettingState::Changed;
        continue;
      }
      stateOf(a->setting).state = SettingState::Failed;
      const SettingKind& kind = a->setting->rules();
      r_.differences.push_back({a->setting->name, kind.written(a->value),
                                it->shown ? kind.written(*it->shown)
                                          : "(" + Visible(it->raw) + ", none of its values)"});
    }
    if (!r_.differences.empty()) {
      r_.exit = kExitVerifyFailed;
      r_.error = std::to_string(r_.differences.size()) + " of " + std::to_string(items_.size()) +
                 " settings differ after apply";
    }
  }

  Wire& wire_;
  ListSources src_;
  const std::vector<Assignment>& items_;
  PortResult& r_;
  bool all_;
};

}  // namespace

void RunApply(Wire& wire, ListSources src, const ParsedSettings& settings, PortResult& r,
              bool all) {
  ApplyRun(wire, std::move(src), settings, r, all).run();
}

void RunKey(Wire& wire, const std::string& key, int repeat, PortResult& r) {
  const std::string word = KeyWord(key);
  for (int i = 0; i < repeat; ++i) {
    if (wire.stopped()) return interrupted(r);
    const SendResult sent = wire.tell(KeyLine(word));
    if (sent != SendResult::Sent) {
      Reply o;
      o.status = sent == SendResult::Unanswered ? Reply::Status::NoReply : Reply::Status::Lost;
      return fail(r, o, "key press " + std::to_string(i + 1));
    }
    // Also after the last press: closing the port at once may drop the line unread.
    wire.pause(kKeyRepeatPause);
  }
}

}  // namespace qx::ctl
