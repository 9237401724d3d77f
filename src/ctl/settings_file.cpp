/*
 * Parses and checks settings given either as a text of "Name = Value" lines or as NAME=VALUE
 * arguments, and writes read values back in that text form. Both parsers split each entry at its
 * first '=', trim both sides and pass them to checkOne. checkOne looks the name up, refuses a
 * second giving through a map from each setting to the line that first gave it, and lets the
 * setting's kind check the value. finish runs once at the end to report groups that must be sent
 * together but were given only in part, and to put items and problems in order.
 */
#include "ctl/settings_file.h"

#include <algorithm>
#include <map>

#include "ctl/setting_kinds.h"

namespace qx::ctl {

namespace {

// Strips spaces, tabs and CRs from both ends, so a CR left by a CR LF line end never reaches a
// name or a value.
std::string_view trimmed(std::string_view t) {
  while (!t.empty() && (t.front() == ' ' || t.front() == '\t' || t.front() == '\r'))
    t.remove_prefix(1);
  while (!t.empty() && (t.back() == ' ' || t.back() == '\t' || t.back() == '\r'))
    t.remove_suffix(1);
  return t;
}

void finish(ParsedSettings& out, const std::map<const Setting*, int>& lines) {
  // Settings that travel in one line (the projector port values): all of them or none.
  std::vector<std::string> words;
  for (const Assignment& a : out.items) {
    const char* together = a.setting->rules().together();
    // Only settings with a together() text are grouped, and each word is handled once, so a group
    // is reported at most once however many of its members were given.
    if (!together || std::find(words.begin(), words.end(), a.setting->word) != words.end())
      continue;
    words.push_back(a.setting->word);
    // The problem goes on the earliest line that gave a member of the group; 0 stands for none
    // found yet.
    int first_line = 0;
    for (const Assignment& b : out.items)
      if (b.setting->word == a.setting->word && (!first_line || b.line < first_line))
        first_line = b.line;
    std::string missing;
    // A setting counts as given when it is in lines, even if its value was refused, so a bad value
    // is not reported a second time as missing.
    for (const Setting& s : AllSettings())
      if (s.word == a.setting->word && !lines.count(&s))
        missing += (missing.empty() ? "" : ", ") + s.name;
    if (!missing.empty())
      out.problems.push_back(
          {first_line, std::string(together) + " are sent together; also give " + missing});
  }
  // Items are ordered by their setting's position in AllSettings(), found by pointer difference,
  // so every setting pointer must point into that array.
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
  // The check comes before recording, so the map keeps the first line, which the message then
  // names.
  if (auto seen = lines.find(s); seen != lines.end()) {
    out.problems.push_back(
        {line, s->name + " is given twice (first on line " + std::to_string(seen->second) + ")"});
    return;
  }
  // Recorded before the value is checked, so giving a setting again is reported as twice even when
  // its first value was refused.
  lines[s] = line;
  Checked checked = s->rules().check(*s, value, src);
  if (checked.value)
    out.items.push_back({s, std::move(*checked.value), line});
  else
    out.problems.push_back({line, std::move(checked.problem)});
}

}  // namespace

// Rebuilds the line map from the items already in out so that duplicates across calls are caught;
// finish is not called, so no group check or sorting happens here.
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
  // The number == 0 term enters the loop once even for empty text; that empty line then breaks out
  // at once, leaving no problems.
  while (!text.empty() || number == 0) {
    ++number;
    const std::size_t nl = text.find('\n');
    const std::string_view raw = text.substr(0, nl);
    // A trailing newline leaves text empty, so the loop ends instead of counting one more, empty,
    // line.
    text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
    const std::string_view line = trimmed(raw);
    // Blank and comment lines still take a number, so every message names the real line of the
    // file.
    if (line.empty() || line.front() == '#') {
      if (text.empty()) break;
      continue;
    }
    // Splitting at the first '=' lets a value hold '=': "A = b=c" gives name "A" and value "b=c".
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

// A heading is written each time a value's section differs from the previous one, so values of one
// section must be adjacent or the heading repeats; values without a shown entry become comments,
// which apply skips.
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
    const SettingKind& kind = v.setting->rules();
    if (v.shown)
      out += v.setting->name + " = " + kind.written(*v.shown) + "\n";
    else
      out += "# " + v.setting->name + ": " + kind.noValueNote(v.raw) + "\n";
  }
  return out;
}

}  // namespace qx::ctl
