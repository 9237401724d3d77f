/*
 * Turns the bytes of a settings input into a SettingsInput, reading JSON when the first non-blank
 * byte is '{' or '[' and the settings text otherwise. jsonPairs flattens a JSON object into
 * NAME=VALUE strings plus a parallel list of keys. parsePairs checks those strings with
 * ParseAssignments and uses each problem's 1-based position to name its JSON key. A JSON array
 * fills per_port, one entry for each "port" label, while an object or text fills settings. Faults
 * from every branch are gathered in faults, each prefixed with the input's name.
 */
#include "ctl/settings_input.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "platform/qt/qt_text.h"

namespace qx::ctl {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// The "Name = Value" pairs of a JSON object of settings: texts as they are, numbers as their
// decimal text; anything else is a fault.
void jsonPairs(const QJsonObject& obj, std::vector<std::string>& pairs,
               std::vector<std::string>& keys, std::vector<std::string>& faults,
               const std::string& name) {
  // keys stays parallel to pairs: a value that is neither text nor number goes into neither list,
  // so keys[i] always names pairs[i].
  for (auto it = obj.begin(); it != obj.end(); ++it) {
    const std::string key = qtc::bytes(it.key());
    std::string value;
    if (it.value().isString()) {
      value = qtc::bytes(it.value().toString());
    } else if (it.value().isDouble()) {
      // Numbers are written with up to 15 significant digits in 'g' form, so 3 becomes "3" and 0.5
      // becomes "0.5".
      value = QString::number(it.value().toDouble(), 'g', 15).toStdString();
    } else {
      faults.push_back(name + ": \"" + key + "\": the value must be a text or a number");
      continue;
    }
    pairs.push_back(key + "=" + value);
    keys.push_back(key);
  }
}

ParsedSettings parsePairs(const std::vector<std::string>& pairs,
                          const std::vector<std::string>& keys, const ListSources& src,
                          const std::string& name, std::vector<std::string>& faults) {
  ParsedSettings parsed = ParseAssignments(pairs, src);
  // p.line is the pair's 1-based position, so for the second pair keys[1] names the key; a line of
  // 0 names no key.
  for (const Problem& p : parsed.problems)
    faults.push_back(name + ": " + (p.line > 0 ? "\"" + keys[p.line - 1] + "\": " : "") +
                     p.message);
  return parsed;
}

}  // namespace

SettingsInput ParseSettingsInput(std::string_view bytes, const std::string& name,
                                 const ListSources& src) {
  SettingsInput in;
  if (bytes.substr(0, kByteOrderMark.size()) == kByteOrderMark)
    bytes.remove_prefix(kByteOrderMark.size());
  std::vector<std::string>& faults = in.faults;
  const std::size_t first = bytes.find_first_not_of(" \t\r\n");
  // Only a leading '{' or '[' selects JSON; empty or all-blank input goes to the text parser.
  if (first != std::string_view::npos && (bytes[first] == '{' || bytes[first] == '[')) {
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(
        QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())), &err);
    // Input that fails to parse is neither array nor object and ends in the last branch with the
    // parser's message.
    if (doc.isArray()) {
      // read --json of several ports: each port's object names its port.
      for (const QJsonValue& v : doc.array()) {
        const QJsonObject port = v.toObject();
        const std::string label = qtc::bytes(port.value("port").toString());
        // An entry that is not an object reads as an empty object and so fails this test.
        if (label.empty() || !port.value("settings").isObject()) {
          faults.push_back(name + ": every entry of the list needs \"port\" and \"settings\"");
          continue;
        }
        const std::string where = name + " (" + label + ")";
        std::vector<std::string> pairs, keys;
        jsonPairs(port.value("settings").toObject(), pairs, keys, faults, where);
        // A repeated port label replaces the earlier entry's settings, while the faults of both
        // entries stay.
        in.per_port[label] = parsePairs(pairs, keys, src, where, faults);
      }
    } else if (doc.isObject()) {
      QJsonObject obj = doc.object();
      // One port's read --json object keeps its settings under "settings"; a value there that is
      // not an object yields an empty object, and so no settings.
      if (obj.contains("settings")) obj = obj.value("settings").toObject();
      std::vector<std::string> pairs, keys;
      jsonPairs(obj, pairs, keys, faults, name);
      in.settings = parsePairs(pairs, keys, src, name, faults);
    } else {
      faults.push_back(name + ": " + err.errorString().toStdString());
    }
  } else {
    // Text faults take the "name:line: message" form.
    in.settings = ParseSettingsText(std::string(bytes), src);
    for (const Problem& p : in.settings.problems)
      faults.push_back(name + ":" + std::to_string(p.line) + ": " + p.message);
  }
  return in;
}

}  // namespace qx::ctl
