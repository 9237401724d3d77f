// apply and set: settings from a file (or standard input) or from the arguments, checked whole
// before anything is sent, sent as the window sends them, read back and compared.

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <cstdio>

#include "ctl/command.h"
#include "platform/qt/qt_paths.h"
#include "platform/qt/qt_text.h"

namespace qx::ctl {

namespace {

// What apply and set share: the apply itself and its report.
class ApplyingCommand : public PortCommand {
 protected:
  using PortCommand::PortCommand;
  // The settings to apply, or the exit code when they are refused (reported already).
  struct Input {
    ParsedSettings settings;
    int refused = kExitOk;
  };
  virtual Input settingsOf(const Invocation& call, const ListSources& src) const = 0;

 public:
  int run(const Invocation& call) override {
    const ListSources src = LoadListSources(call.globals.program_dir);
    const Input input = settingsOf(call, src);
    if (input.refused != kExitOk) return input.refused;
    return runOnPorts(call.globals, [&src, &input](Wire& wire, PortResult& r) {
      RunApply(wire, src, input.settings, r);
    });
  }

 private:
  void addJson(const PortResult& r, QJsonObject& o) const override {
    QJsonArray applied, not_applied, diffs;
    for (const auto& n : r.applied) applied.append(QString::fromStdString(n));
    for (const auto& n : r.not_applied) not_applied.append(QString::fromStdString(n));
    for (const Difference& d : r.differences)
      diffs.append(QJsonObject{{"name", QString::fromStdString(d.name)},
                               {"sent", qtc::text(d.sent)},
                               {"read", qtc::text(d.read)}});
    o["applied"] = applied;
    o["not_applied"] = not_applied;
    o["differences"] = diffs;
    o["verified"] = r.exit == kExitOk && r.dry_lines.empty();
  }
  std::string text(const PortResult& r) const override {
    std::string out;
    for (const Difference& d : r.differences)
      out += d.name + ": sent \"" + d.sent + "\", the receiver reports \"" + d.read + "\"\n";
    if (!r.not_applied.empty()) {
      std::string applied, rest;
      for (const auto& n : r.applied) applied += (applied.empty() ? "" : ", ") + n;
      for (const auto& n : r.not_applied) rest += (rest.empty() ? "" : ", ") + n;
      out += "Applied: " + (applied.empty() ? std::string("nothing") : applied) + "\n";
      out += "Not applied: " + rest + "\n";
    } else if (r.exit == kExitOk) {
      out += std::to_string(r.applied.size()) + " settings applied and verified\n";
    }
    return out;
  }
};

class ApplyCommand final : public ApplyingCommand {
 public:
  ApplyCommand()
      : ApplyingCommand(
            {"apply", "FILE", "applies a settings file and verifies it",
             "Checks the whole FILE (\"-\": standard input) first, naming every fault with its "
             "line; then sends every setting in it as the window does, reads them back and "
             "verifies them. FILE is settings text as read writes it, or the JSON of read "
             "--json."}) {}

 private:
  Input settingsOf(const Invocation& call, const ListSources& src) const override {
    Input in;
    if (call.args.size() != 1) return {{}, UsageError("apply takes one settings file")};
    const std::string& file = call.args.front();
    QFile f;
    const bool opened = file == "-" ? f.open(stdin, QIODevice::ReadOnly)
                                    : (f.setFileName(qtc::path(file)), f.open(QIODevice::ReadOnly));
    if (!opened)
      return {{}, UsageError("cannot read " + file + ": " + f.errorString().toStdString())};
    const QByteArray data = f.readAll();
    const std::string text(data.constData(), static_cast<std::size_t>(data.size()));
    const std::string name = file == "-" ? "(standard input)" : file;
    const std::size_t first = text.find_first_not_of(" \t\r\n");
    if (first != std::string::npos && text[first] == '{') {
      // The JSON that read --json writes: its "settings" object (or a plain object of them).
      QJsonParseError err{};
      const QJsonDocument doc = QJsonDocument::fromJson(data, &err);
      if (!doc.isObject()) return {{}, UsageError(name + ": " + err.errorString().toStdString())};
      QJsonObject obj = doc.object();
      if (obj.contains("settings")) obj = obj.value("settings").toObject();
      std::vector<std::string> pairs;
      std::vector<std::string> keys;
      for (auto it = obj.begin(); it != obj.end(); ++it) {
        pairs.push_back(it.key().toStdString() + "=" + qtc::bytes(it.value().toString()));
        keys.push_back(it.key().toStdString());
      }
      in.settings = ParseAssignments(pairs, src);
      for (const Problem& p : in.settings.problems)
        ErrLine(name + ": " + (p.line > 0 ? "\"" + keys[p.line - 1] + "\": " : "") + p.message);
    } else {
      in.settings = ParseSettingsText(text, src);
      for (const Problem& p : in.settings.problems)
        ErrLine(name + ":" + std::to_string(p.line) + ": " + p.message);
    }
    if (!in.settings.problems.empty()) {
      ErrLine("qx-zenk-ctl: " + name + " refused; nothing was sent");
      in.refused = kExitUsage;
      return in;
    }
    if (in.settings.items.empty()) in.refused = UsageError(name + " holds no settings");
    return in;
  }
};

class SetCommand final : public ApplyingCommand {
 public:
  SetCommand()
      : ApplyingCommand(
            {"set", "NAME=VALUE...", "the same for settings given as arguments",
             "Checks every NAME=VALUE first (names and values as read writes them, without regard "
             "to case), then sends them as the window does, reads them back and verifies them, "
             "as apply does."}) {}

 private:
  Input settingsOf(const Invocation& call, const ListSources& src) const override {
    Input in;
    if (call.args.empty()) return {{}, UsageError("set takes NAME=VALUE arguments")};
    in.settings = ParseAssignments(call.args, src);
    for (const Problem& p : in.settings.problems)
      ErrLine("qx-zenk-ctl: argument " + std::to_string(p.line) + " (" + call.args[p.line - 1] +
              "): " + p.message);
    if (!in.settings.problems.empty()) {
      ErrLine("qx-zenk-ctl: nothing was sent");
      in.refused = kExitUsage;
    }
    return in;
  }
};

}  // namespace

std::unique_ptr<Command> MakeApplyCommand() { return std::make_unique<ApplyCommand>(); }
std::unique_ptr<Command> MakeSetCommand() { return std::make_unique<SetCommand>(); }

}  // namespace qx::ctl
