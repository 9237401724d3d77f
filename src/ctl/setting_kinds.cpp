/*
 * Implements the three kinds of setting and Setting::rules, which picks one of them. ChoiceKind
 * gives List and PortField a shared check against their entries; ListKind takes its entries from a
 * settings table row, an option list file or both input layouts; PortFieldKind picks its own field
 * out of the combined port reply and builds one line from all four assignments; DisplayCommandKind
 * handles hex byte strings in the counted form. The kinds hold no state and live as function-local
 * statics handed out by reference.
 */
#include "ctl/setting_kinds.h"

#include "projector/display_commands.h"
#include "projector/port_settings.h"
#include "receiver/vocabulary.h"

namespace qx::ctl {

namespace {

// The allowed values for a message: all of a short list, the first and last of a long one.
std::string allowedText(const Entries& entries) {
  std::string out;
  const auto quote = [](const std::string& s) { return "\"" + s + "\""; };
  // Twelve entries or fewer are all listed; above that only the first two, the last and the count:
  // 30 entries give "\"a\", \"b\", ... \"z\" (30 values)".
  if (entries.size() <= 12) {
    for (std::size_t i = 0; i < entries.size(); ++i)
      out += (i ? ", " : "") + quote(entries[i].shown);
  } else {
    out = quote(entries.front().shown) + ", " + quote(entries[1].shown) + ", ... " +
          quote(entries.back().shown) + " (" + std::to_string(entries.size()) + " values)";
  }
  return out;
}

Entries fileEntries(const std::vector<std::string>& items) {
  Entries out;
  // A file item is both the shown text and the text sent.
  for (const std::string& item : items) out.push_back({item, item});
  return out;
}

// A value chosen from entries: checked against them, written and compared as its shown text.
class ChoiceKind : public SettingKind {
 public:
  Checked check(const Setting& s, std::string_view text, const ListSources& src) const override {
    const Entries list = entries(s, src);
    // The value kept is the entry's own shown text, not the user's spelling, so case and blanks
    // follow the list.
    if (const auto i = FindEntry(list, text)) return {list[*i].shown, {}};
    return {std::nullopt, s.name + ": \"" + std::string(text) +
                              "\" is not one of its values; it takes " +
                              (list.empty() ? std::string("none (its list file is missing or "
                                                          "empty)")
                                            : allowedText(list))};
  }
};

// A list of the window, a row of the settings table: its word and the argument of the entry.
class ListKind final : public ChoiceKind {
 public:
  Entries entries(const Setting& s, const ListSources& src) const override {
    if (!s.row) return {};
    const qx::Setting& row = *s.row;
    // An options file takes precedence; a file missing from src.files leaves no entries, which
    // check reports as "none".
    if (!row.options_file.empty()) {
      const auto file = src.files.find(row.options_file);
      return file == src.files.end() ? Entries{} : fileEntries(file->second);
    }
    // The input list before its layout is known: the entries of both layouts.
    if (!row.dual_entries.empty() && !src.layout) {
      // Single-layout entries come first, then each dual entry whose shown text is not already
      // there (case-insensitively), so shared names appear once.
      Entries both = row.entries;
      for (const Entry& e : row.dual_entries)
        if (!FindEntry(both, e.shown)) both.push_back(e);
      return both;
    }
    // With no known layout and no dual entries, the Single layout is used.
    return qx::EntriesOf(row, src.layout.value_or(InputLayout::Single));
  }

  std::optional<std::string> fromReply(const Setting& s, const std::string& reply,
                                       const ListSources& src, ReadValue& v) const override {
    const auto value = QueryReplyValue(s.word, reply);
    // On a reply that does not answer the word, v is left untouched.
    if (!value)
      return "the reply to " + s.word + "? does not answer it: \"" + Visible(reply) + "\"";
    v.raw = *value;
    // v.raw keeps the reply value even when no entry matches; v.shown then stays without a value.
    v.shown = ShownForReply(s, src, *value);
    return std::nullopt;
  }

  std::string line(const Setting& s, const std::string& value, const ListSources& src,
                   const std::vector<Assignment>&) const override {
    // A value that is no entry yields an empty line.
    return SettingLine(s, src, value).value_or(std::string());
  }
};

// One of the four projector port values: they travel together in one WP_DisplaySet line, and
// one query answers all four.
class PortFieldKind final : public ChoiceKind {
 public:
  Entries entries(const Setting& s, const ListSources&) const override { return s.fixed; }

  std::optional<std::string> fromReply(const Setting& s, const std::string& reply,
                                       const ListSources&, ReadValue& v) const override {
    const auto value = QueryReplyValue(s.word, reply);
    std::optional<PortReading> port;
    if (value) port = ParsePortArgument(*value);
    // A reply that does not answer the word and one whose argument does not parse get the same
    // message.
    if (!port)
      return "the projector port reply is not of the form baud,bits,parity,stop: \"" +
             Visible(reply) + "\"";
    std::string text;
    // The field is turned into the form the fixed entries' sent text uses: parity as its first
    // letter; a missing parity or stop bits gives empty text.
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
    v.raw = *value;
    // v.shown is set only when an entry's sent text matches; otherwise it stays empty and the
    // reply falls under noValueNote.
    for (const Entry& e : s.fixed)
      if (e.sent == text) v.shown = e.shown;
    return std::nullopt;
  }

  const char* together() const override { return "the projector port settings"; }

  // The values of all four, in the order of the settings (baud, data bits, parity, stop bits).
  std::string line(const Setting& s, const std::string&, const ListSources&,
                   const std::vector<Assignment>& items) const override {
    // Every assignment of the same word contributes, in the order of items; a value that is no
    // fixed entry leaves an empty field between the commas.
    std::string arg;
    for (const Assignment& a : items) {
      if (a.setting->word != s.word) continue;
      const auto i = FindEntry(a.setting->fixed, a.value);
      arg += (arg.empty() ? "" : ",") + (i ? a.setting->fixed[*i].sent : std::string());
    }
    return CommandLine(s.word, arg);
  }
};

// A display-on/off command: a byte string, written in hex, sent and answered in the counted form.
class DisplayCommandKind final : public SettingKind {
 public:
  Entries entries(const Setting&, const ListSources&) const override { return {}; }

  Checked check(const Setting& s, std::string_view text, const ListSources&) const override {
    // DisplayBytes refuses empty text as well as non-hex text, so an empty command cannot be
    // assigned.
    const auto bytes = DisplayBytes(text);
    if (!bytes)
      return {std::nullopt, s.name + ": \"" + std::string(text) +
                                "\" is not a byte string in hex (e.g. 50 57 52 0D)"};
    if (bytes->size() > MaxDisplayBytes(s))
      return {std::nullopt, s.name + ": " + std::to_string(bytes->size()) + " bytes; at most " +
                                std::to_string(MaxDisplayBytes(s)) +
                                " fit the receiver's command line"};
    // The bytes themselves are kept; written turns them back into hex for the settings text and
    // the JSON.
    return {*bytes, {}};
  }

  bool countedReply() const override { return true; }

  std::optional<std::string> fromReply(const Setting& s, const std::string& reply,
                                       const ListSources&, ReadValue& v) const override {
    // span gives the start and length of the byte string inside the reply.
    const auto span = LocateDisplayBytes(s.word, reply, reply.size());
    if (!span)
      return "the reply to " + s.word + "? is not of the form count,bytes: \"" + Visible(reply) +
             "\"";
    v.raw = reply.substr(span->start, span->count);
    // An empty byte string leaves v.shown unset, which leads to this kind's noValueNote.
    if (!v.raw.empty()) v.shown = v.raw;
    return std::nullopt;
  }

  std::string line(const Setting& s, const std::string& value, const ListSources&,
                   const std::vector<Assignment>&) const override {
    return DisplayLine(s, value);
  }

  std::string written(const std::string& value) const override { return DisplayHex(value); }
  std::string noValueNote(const std::string&) const override {
    return "empty on the receiver (an empty command is not sent)";
  }
  // Bytes compare exactly.
  bool same(const std::string& sent, const std::string& read) const override {
    return sent == read;
  }
};

}  // namespace

// The default note quotes the raw reply through Visible, so control bytes show as readable tags.
std::string SettingKind::noValueNote(const std::string& raw) const {
  return "the receiver answered \"" + Visible(raw) + "\", which is none of its values";
}

bool SettingKind::same(const std::string& sent, const std::string& read) const {
  // By default values match ignoring case and surrounding spaces and tabs.
  return SameText(sent, read);
}

// The three kinds are built on the first call; C++ runs each static initialization once even when
// several threads call concurrently.
const SettingKind& Setting::rules() const {
  static const ListKind list;
  static const PortFieldKind port_field;
  static const DisplayCommandKind display_command;
  switch (kind) {
    case Kind::PortField:
      return port_field;
    case Kind::DisplayCommand:
      return display_command;
    case Kind::List:
      break;
  }
  // Kind::List, and any value outside the enum, falls through to the list rules.
  return list;
}

}  // namespace qx::ctl
