#include "ctl/operations.h"

#include <algorithm>
#include <map>

#include "projector/display_commands.h"
#include "projector/port_settings.h"
#include "receiver/panel_keys.h"
#include "receiver/vocabulary.h"

namespace qx::ctl {

namespace {

std::string failureText(const Reply& o, const std::string& what) {
  switch (o.status) {
    case Reply::Status::Ok:
      break;
    case Reply::Status::NoReply:
      if (!o.noise.empty())
        return "no reply to " + what + "; what came instead: \"" + Visible(o.noise) + "\"";
      return "no reply to " + what;
    case Reply::Status::WrongWord:
      return "the reply to " + what + " was for another command: \"" + Visible(o.other) + "\"";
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

Reply Wire::ask(const std::string& line, const std::string& word, bool counted) {
  if (dry()) {
    result_.dry_lines.push_back(visibleLine(line));
    return {};
  }
  return t_->transact(line, Expect{word, counted});
}

bool Wire::tell(const std::string& line) {
  if (dry()) {
    result_.dry_lines.push_back(visibleLine(line));
    return true;
  }
  const SendResult sent = t_->sendNoWait(line);
  return sent == SendResult::Sent || sent == SendResult::Unanswered;
}

void Wire::pause(float s) {
  if (!dry()) t_->delay(s);
}

std::string KeyWord(const std::string& key) {
  if (SameText(key, "menu")) return std::string(kKeyMenuWord);
  if (SameText(key, "minus")) return std::string(kKeyMinusWord);
  if (SameText(key, "plus")) return std::string(kKeyPlusWord);
  return {};
}

void RunInfo(Wire& wire, PortResult& r) {
  // As the window's Get, without its baud-rate step (which sends the value back).
  const std::string rx_word(qx::FindSettingByKey("lab_fw_ver_rx")->word);
  const std::string tx_word(qx::FindSettingByKey("lab_fw_ver_tx")->word);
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
  const auto query = [&](const std::string& word, bool counted,
                         float pause) -> std::optional<Reply> {
    const Reply o = wire.ask(QueryLine(word), word, counted);
    wire.pause(pause);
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
    auto o = query(word, false, 0.05f);
    if (!o) return;
    if (!wire.dry()) {
      auto v = valueOf(*o, word);
      if (!v) {
        r.exit = kExitNoReply;
        r.error = "the identify reply does not answer " + word + ": \"" + Visible(o->text) + "\"";
        return;
      }
      src.layout = LayoutFor(*v);
    }
  }

  std::optional<PortReading> port;  // one WP_DisplaySet query serves the four port values
  std::string port_raw;
  for (const Setting& s : AllSettings()) {
    if (!want(s)) continue;
    ReadValue v{&s, std::nullopt, {}};
    if (s.kind == Kind::PortField) {
      if (!port && port_raw.empty()) {
        auto o = query(s.word, false, s.read_pause_s);
        if (!o) return;
        if (wire.dry()) {
          port_raw = "?";
          continue;
        }
        auto value = valueOf(*o, s.word);
        port_raw = value.value_or(o->text);
        if (value) port = ParsePortArgument(*value);
        if (!port) {
          r.exit = kExitNoReply;
          r.error = "the projector port reply is not of the form baud,bits,parity,stop: \"" +
                    Visible(o->text) + "\"";
          return;
        }
      }
      if (wire.dry()) continue;
      std::string text;
      switch (s.field) {
        case PortField::Baud:
          text = std::to_string(port->baud);
          break;
        case PortField::DataBits:
          text = std::to_string(port->databits);
          break;
        case PortField::Parity:
          text = port->parity ? port->parity->substr(0, 1) : std::string();
          break;
        case PortField::StopBits:
          text = port->stopbits ? StopBitsText(*port->stopbits) : std::string();
          break;
        case PortField::None:
          break;
      }
      v.raw = port_raw;
      for (const Entry& e : s.fixed)
        if (e.sent == text) v.shown = e.shown;
    } else if (s.kind == Kind::DisplayCommand) {
      auto o = query(s.word, true, s.read_pause_s);
      if (!o) return;
      if (wire.dry()) continue;
      const auto span = LocateDisplayBytes(s.word, o->text, o->text.size());
      if (!span) {
        r.exit = kExitNoReply;
        r.error = "the reply to " + s.word + "? is not of the form count,bytes: \"" +
                  Visible(o->text) + "\"";
        return;
      }
      v.raw = o->text.substr(span->start, span->count);
      if (!v.raw.empty()) v.shown = v.raw;
    } else {
      auto o = query(s.word, false, s.read_pause_s);
      if (!o) return;
      if (wire.dry()) continue;
      auto value = valueOf(*o, s.word);
      if (!value) {
        r.exit = kExitNoReply;
        r.error = "the reply to " + s.word + "? does not answer it: \"" + Visible(o->text) + "\"";
        return;
      }
      v.raw = *value;
      v.shown = ShownForReply(s, src, *value);
    }
    r.values.push_back(std::move(v));
  }
}

void RunApply(Wire& wire, ListSources src, const ParsedSettings& settings, PortResult& r) {
  const std::vector<Assignment>& items = settings.items;
  // The input list's arguments follow the receiver's layout: ask for it first (a query only).
  if (std::any_of(items.begin(), items.end(),
                  [](const Assignment& a) { return isInput(*a.setting); })) {
    const std::string word = identifyWord();
    const Reply o = wire.ask(QueryLine(word), word);
    wire.pause(0.05f);
    if (!wire.dry()) {
      if (!o.ok()) return fail(r, o, word + "?");
      auto v = valueOf(o, word);
      if (!v) {
        r.exit = kExitNoReply;
        r.error = "the identify reply does not answer " + word + ": \"" + Visible(o.text) + "\"";
        return;
      }
      src.layout = LayoutFor(*v);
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
  }

  std::map<PortField, std::string> port;  // the four projector port values, by argument
  for (const Assignment& a : items)
    if (a.setting->kind == Kind::PortField) {
      const auto i = FindEntry(a.setting->fixed, a.value);
      port[a.setting->field] = a.setting->fixed[*i].sent;
    }

  bool stopped = false;
  bool port_sent = false;
  for (const Assignment& a : items) {
    const Setting& s = *a.setting;
    if (stopped) {
      r.not_applied.push_back(s.name);
      continue;
    }
    Reply o;
    o.status = Reply::Status::Ok;
    std::string what = s.name;
    if (s.kind == Kind::PortField) {
      if (port_sent) {
        r.applied.push_back(s.name);
        continue;
      }
      port_sent = true;
      const std::string arg = port[PortField::Baud] + "," + port[PortField::DataBits] + "," +
                              port[PortField::Parity] + "," + port[PortField::StopBits];
      o = wire.ask(CommandLine(s.word, arg), s.word);
      what = "the projector port settings";
    } else if (s.kind == Kind::DisplayCommand) {
      // The window's Send pauses before each display command.
      wire.pause(kProjectorStepPause);
      o = wire.ask(DisplayLine(s, a.value), s.word);
    } else {
      const std::string line = SettingLine(s, src, a.value).value_or(std::string());
      if (s.waited) {
        o = wire.ask(line, s.word);
      } else {
        // The transport waits for its answer, so that it is neither talked over by the next
        // line nor taken for the answer to a query of the read-back.
        if (!wire.tell(line)) o.status = Reply::Status::Lost;
      }
    }
    if (!wire.dry() && !o.ok()) {
      fail(r, o, what);
      stopped = true;
      r.not_applied.push_back(s.name);
      // The other port values went in the same line.
      if (s.kind == Kind::PortField)
        for (const Assignment& b : items)
          if (b.setting->kind == Kind::PortField && b.setting != &s)
            r.not_applied.push_back(b.setting->name);
      continue;
    }
    r.applied.push_back(s.name);
  }
  if (stopped) {
    // Port values listed twice when the port line failed: keep each name once.
    std::vector<std::string> unique;
    for (const auto& n : r.not_applied)
      if (std::find(unique.begin(), unique.end(), n) == unique.end()) unique.push_back(n);
    r.not_applied = unique;
    return;
  }

  // Read back what was sent and compare.
  std::vector<const Setting*> wanted;
  for (const Assignment& a : items) wanted.push_back(a.setting);
  PortResult back;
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
  for (const Assignment& a : items) {
    const auto it = std::find_if(back.values.begin(), back.values.end(),
                                 [&a](const ReadValue& v) { return v.setting == a.setting; });
    if (it == back.values.end()) continue;
    const bool display = a.setting->kind == Kind::DisplayCommand;
    const bool same =
        it->shown && (display ? *it->shown == a.value : SameText(*it->shown, a.value));
    if (same) continue;
    Difference d;
    d.name = a.setting->name;
    d.sent = display ? DisplayHex(a.value) : a.value;
    d.read = it->shown ? (display ? DisplayHex(*it->shown) : *it->shown)
                       : "(" + Visible(it->raw) + ", none of its values)";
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
    if (!wire.tell(KeyLine(word))) {
      Reply o;
      o.status = Reply::Status::Lost;
      return fail(r, o, "key press " + std::to_string(i + 1));
    }
    // Also after the last press: closing the port at once may drop the line unread.
    wire.pause(kKeyRepeatPause);
  }
}

}  // namespace qx::ctl
