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

void RunApply(Wire& wire, ListSources src, const ParsedSettings& settings, PortResult& r,
              bool all) {
  const std::vector<Assignment>& items = settings.items;
  for (const Assignment& a : items)
    r.settings.push_back({a.setting, a.value, std::nullopt, SettingState::NotSent});
  const auto report = [&r](const Setting* s) -> SettingReport& {
    return *std::find_if(r.settings.begin(), r.settings.end(),
                         [s](const SettingReport& x) { return x.setting == s; });
  };
  const auto same = [](const Assignment& a, const std::optional<std::string>& shown) {
    return shown && a.setting->rules().same(a.value, *shown);
  };

  // What the receiver holds now: only what differs is sent (every setting with all, or in a dry
  // run, which reads nothing). The read also learns the input list's layout.
  std::vector<const Setting*> wanted;
  for (const Assignment& a : items) wanted.push_back(a.setting);
  if (!wire.dry()) {
    PortResult before;
    wire.phase("reading");
    RunRead(wire, src, before, wanted);
    if (before.exit != kExitOk) {
      r.exit = before.exit;
      r.error = "reading the receiver first: " + before.error;
      for (const Assignment& a : items) r.not_applied.push_back(a.setting->name);
      return;
    }
    for (const ReadValue& v : before.values) report(v.setting).before = v.shown;
    if (before.layout) src.layout = before.layout;
    for (const Assignment& a : items) {
      if (!isInput(*a.setting)) continue;
      const auto entries = EntriesOf(*a.setting, src);
      if (!FindEntry(entries, a.value)) {
        std::string offered;
        for (const Entry& e : entries) offered += (offered.empty() ? "" : ", ") + e.shown;
        r.exit = kExitUsage;
        r.error = a.setting->name + ": this receiver does not offer \"" + a.value +
                  "\" (it offers " + offered + "); no setting was sent";
        return;
      }
    }
  }
  // The settings to send: those that differ, with every setting of the same line.
  std::vector<const Assignment*> to_send;
  for (const Assignment& a : items) {
    bool send = all || wire.dry() || !same(a, report(a.setting).before);
    if (!send && a.setting->rules().together())
      for (const Assignment& b : items)
        if (b.setting->word == a.setting->word && !same(b, report(b.setting).before)) send = true;
    if (send)
      to_send.push_back(&a);
    else
      report(a.setting).state = SettingState::Unchanged;
  }

  bool stopped = false;
  std::vector<std::string> sent_words;  // the lines that carried several settings
  std::vector<const Assignment*> sent;
  const int sending = static_cast<int>(to_send.size());
  wire.phase("sending");
  wire.progress(0, sending);
  for (const Assignment* ap : to_send) {
    const Assignment& a = *ap;
    const Setting& s = *a.setting;
    const SettingKind& kind = s.rules();
    if (stopped) {
      r.not_applied.push_back(s.name);
      continue;
    }
    if (wire.stopped()) {
      interrupted(r);
      stopped = true;
      r.not_applied.push_back(s.name);
      continue;
    }
    const char* together = kind.together();
    if (together) {
      if (std::find(sent_words.begin(), sent_words.end(), s.word) != sent_words.end()) {
        r.applied.push_back(s.name);
        sent.push_back(&a);
        continue;
      }
      sent_words.push_back(s.word);
    }
    const std::string line = kind.line(s, a.value, src, items);
    Reply o;
    o.status = Reply::Status::Ok;
    r.changed = r.changed || !wire.dry();
    if (s.waited) {
      o = wire.ask(line, s.word);
    } else {
      // The transport waits for its answer, so that it is neither talked over by the next
      // line nor taken for the answer to a query of the read-back.
      const SendResult result = wire.tell(line);
      if (result == SendResult::Unanswered) o.status = Reply::Status::NoReply;
      if (result == SendResult::Unsent || result == SendResult::Closed)
        o.status = Reply::Status::Lost;
    }
    if (!wire.dry() && !o.ok()) {
      fail(r, o, together ? std::string(together) : s.name);
      stopped = true;
      // Its line went out: whether the receiver took it is not known.
      report(&s).state = SettingState::NotVerified;
      r.not_applied.push_back(s.name);
      // The settings that went in the same line.
      if (together)
        for (const Assignment* b : to_send)
          if (b->setting->word == s.word && b->setting != &s) {
            report(b->setting).state = SettingState::NotVerified;
            r.not_applied.push_back(b->setting->name);
          }
      continue;
    }
    r.applied.push_back(s.name);
    sent.push_back(&a);
    wire.progress(static_cast<int>(sent.size()), sending);
  }
  for (const Assignment* a : sent) report(a->setting).state = SettingState::NotVerified;
  if (stopped) {
    // Port values listed twice when the port line failed: keep each name once.
    std::vector<std::string> unique;
    for (const auto& n : r.not_applied)
      if (std::find(unique.begin(), unique.end(), n) == unique.end()) unique.push_back(n);
    r.not_applied = unique;
    return;
  }
  if (sent.empty()) return;

  // Read back what was sent and compare.
  wanted.clear();
  for (const Assignment* a : sent) wanted.push_back(a->setting);
  PortResult back;
  wire.phase("verifying");
  RunRead(wire, src, back, wanted);
  if (wire.dry()) {
    r.dry_lines.insert(r.dry_lines.end(), back.dry_lines.begin(), back.dry_lines.end());
    return;
  }
  if (back.exit != kExitOk) {
    r.exit = back.exit;
    r.error = "reading back: " + back.error;
    return;
  }
  for (const Assignment* a : sent) {
    const auto it = std::find_if(back.values.begin(), back.values.end(),
                                 [a](const ReadValue& v) { return v.setting == a->setting; });
    if (it == back.values.end()) continue;
    const SettingKind& kind = a->setting->rules();
    if (same(*a, it->shown)) {
      report(a->setting).state = SettingState::Changed;
      continue;
    }
    report(a->setting).state = SettingState::Failed;
    Difference d;
    d.name = a->setting->name;
    d.sent = kind.written(a->value);
    d.read =
        it->shown ? kind.written(*it->shown) : "(" + Visible(it->raw) + ", none of its values)";
    r.differences.push_back(std::move(d));
  }
  if (!r.differences.empty()) {
    r.exit = kExitVerifyFailed;
    r.error = std::to_string(r.differences.size()) + " of " + std::to_string(items.size()) +
              " settings differ after apply";
  }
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
