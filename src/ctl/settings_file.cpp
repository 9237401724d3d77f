#include "ctl/settings_file.h"

#include <algorithm>
#include <map>

namespace qx::ctl {

namespace {

std::string_view trimmed(std::string_view t) {
  while (!t.empty() && (t.front() == ' ' || t.front() == '\t' || t.front() == '\r'))
    t.remove_prefix(1);
  while (!t.empty() && (t.back() == ' ' || t.back() == '\t' || t.back() == '\r'))
    t.remove_suffix(1);
  return t;
}

// The allowed values for a message: all of a short list, the first and last of a long one.
std::string allowedText(const Entries& entries) {
  std::string out;
  const auto quote = [](const std::string& s) { return "\"" + s + "\""; };
  if (entries.size() <= 12) {
    for (std::size_t i = 0; i < entries.size(); ++i)
      out += (i ? ", " : "") + quote(entries[i].shown);
  } else {
    out = quote(entries.front().shown) + ", " + quote(entries[1].shown) + ", ... " +
          quote(entries.back().shown) + " (" + std::to_string(entries.size()) + " values)";
  }
  return out;
}

void finish(ParsedSettings& out, const std::map<const Setting*, int>& lines) {
  // The projector port settings travel in one line: all four or none.
  int port_given = 0;
  int first_port_line = 0;
  for (const Assignment& a : out.items)
    if (a.setting->kind == Kind::PortField) {
      ++port_given;
      if (!first_port_line || a.line < first_port_line) first_port_line = a.line;
    }
  if (port_given > 0 && port_given < 4) {
    std::string missing;
    for (const Setting& s : AllSettings())
      if (s.kind == Kind::PortField && !lines.count(&s))
        missing += (missing.empty() ? "" : ", ") + s.name;
    out.problems.push_back(
        {first_port_line, "the projector port settings are sent together; also give " + missing});
  }
  std::stable_sort(out.items.begin(), out.items.end(),
                   [](const Assignment& a, const Assignment& b) {
                     return a.setting - AllSettings().data() < b.setting - AllSettings().data();
                   });
  std::stable_sort(out.problems.begin(), out.problems.end(),
                   [](const Problem& a, const Problem& b) { return a.line < b.line; });
}

void checkOne(std::string_view name, std::string_view value, int line, const ListSources& src,
              ParsedSettings& out, std::map<const Setting*, int>& lines) {
  const Setting* s = FindSetting(name);
  if (!s) {
    out.problems.push_back({line, "unknown setting \"" + std::string(name) + "\""});
    return;
  }
  if (auto seen = lines.find(s); seen != lines.end()) {
    out.problems.push_back(
        {line, s->name + " is given twice (first on line " + std::to_string(seen->second) + ")"});
    return;
  }
  lines[s] = line;
  if (s->kind == Kind::DisplayCommand) {
    const auto bytes = DisplayBytes(value);
    if (!bytes) {
      out.problems.push_back({line, s->name + ": \"" + std::string(value) +
                                        "\" is not a byte string in hex (e.g. 50 57 52 0D)"});
    } else if (bytes->size() > MaxDisplayBytes(*s)) {
      out.problems.push_back({line, s->name + ": " + std::to_string(bytes->size()) +
                                        " bytes; at most " + std::to_string(MaxDisplayBytes(*s)) +
                                        " fit the receiver's command line"});
    } else {
      out.items.push_back({s, *bytes, line});
    }
    return;
  }
  const Entries entries = EntriesOf(*s, src);
  const auto i = FindEntry(entries, value);
  if (!i) {
    out.problems.push_back({line, s->name + ": \"" + std::string(value) +
                                      "\" is not one of its values; it takes " +
                                      (entries.empty() ? std::string("none (its list file is "
                                                                     "missing or empty)")
                                                       : allowedText(entries))});
    return;
  }
  out.items.push_back({s, entries[*i].shown, line});
}

}  // namespace

void CheckAssignment(std::string_view name, std::string_view value, int line,
                     const ListSources& src, ParsedSettings& out) {
  std::map<const Setting*, int> lines;
  for (const Assignment& a : out.items) lines[a.setting] = a.line;
  checkOne(trimmed(name), trimmed(value), line, src, out, lines);
}

ParsedSettings ParseSettingsText(std::string_view text, const ListSources& src) {
  ParsedSettings out;
  std::map<const Setting*, int> lines;
  int number = 0;
  while (!text.empty() || number == 0) {
    ++number;
    const std::size_t nl = text.find('\n');
    const std::string_view raw = text.substr(0, nl);
    text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
    const std::string_view line = trimmed(raw);
    if (line.empty() || line.front() == '#') {
      if (text.empty()) break;
      continue;
    }
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) {
      out.problems.push_back({number, "expected \"Name = Value\""});
    } else {
      checkOne(trimmed(line.substr(0, eq)), trimmed(line.substr(eq + 1)), number, src, out, lines);
    }
    if (text.empty()) break;
  }
  finish(out, lines);
  return out;
}

ParsedSettings ParseAssignments(const std::vector<std::string>& args, const ListSources& src) {
  ParsedSettings out;
  std::map<const Setting*, int> lines;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view a = args[i];
    const std::size_t eq = a.find('=');
    const int number = static_cast<int>(i + 1);
    if (eq == std::string_view::npos)
      out.problems.push_back({number, "expected NAME=VALUE"});
    else
      checkOne(trimmed(a.substr(0, eq)), trimmed(a.substr(eq + 1)), number, src, out, lines);
  }
  finish(out, lines);
  return out;
}

std::string FormatSettingsText(const std::vector<ReadValue>& values) {
  std::string out =
      "# QX-ZENK-RX receiver settings, as read by qx-zenk-ctl.\n"
      "# One setting per line, \"Name = Value\", with the names and values the window shows;\n"
      "# lines starting with # are comments. Apply with: qx-zenk-ctl apply FILE\n";
  std::string section;
  for (const ReadValue& v : values) {
    if (v.setting->section != section) {
      section = v.setting->section;
      out += "\n# " + section + "\n";
    }
    if (v.shown) {
      const std::string value =
          v.setting->kind == Kind::DisplayCommand ? DisplayHex(*v.shown) : *v.shown;
      out += v.setting->name + " = " + value + "\n";
    } else if (v.setting->kind == Kind::DisplayCommand) {
      out += "# " + v.setting->name + ": empty on the receiver (an empty command is not sent)\n";
    } else {
      out += "# " + v.setting->name + ": the receiver answered \"" + Visible(v.raw) +
             "\", which is none of its values\n";
    }
  }
  return out;
}

}  // namespace qx::ctl
