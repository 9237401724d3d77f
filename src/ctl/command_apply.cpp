// apply and set: settings from a file (or standard input) or from the arguments, checked whole
// before anything is sent, sent as the window sends them, read back and compared.

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cstdio>
#include <map>
#include <string_view>

#include "ctl/command.h"
#include "ctl/setting_kinds.h"
#include "ctl/settings_input.h"
#include "platform/qt/qt_paths.h"
#include "platform/qt/qt_text.h"

namespace qx::ctl {

namespace {

// A settings file larger than this is refused before it is read: a whole receiver's settings
// take about 2 KiB.
constexpr qint64 kMaxSettingsFile = 1 << 20;
// The faults of a refused file that are named one by one; the rest are counted.
constexpr std::size_t kMaxProblemsShown = 20;

// The settings to apply or check, or the exit code when they are refused (reported already).
// Settings from the JSON of several ports come per port, by the port's name as given.
struct Input {
  // Filled from settings text or from the JSON of a single port; run() hands these same settings
  // to every port when per_port is empty.
  ParsedSettings settings;
  // Filled only from the JSON of several ports. When it holds any entry, settingsFor() looks only
  // here and ignores settings.
  std::map<std::string, ParsedSettings> per_port;
  // Stays kExitOk unless the input was refused. run() returns any other value before a port is
  // opened, so a refused input sends nothing anywhere.
  int refused = kExitOk;
};

// Reports a refused input: each fault (at most kMaxProblemsShown, then how many more) on
// standard error, and with --json an error object on standard output.
int refuse(const Globals& g, const std::string& name, const std::vector<std::string>& faults,
           const std::string& summary) {
  // The text and the JSON both stop at kMaxProblemsShown. For example, 25 faults print 20 lines
  // and then "and 5 more", while problems_total in the JSON still says 25.
  for (std::size_t i = 0; i < faults.size() && i < kMaxProblemsShown; ++i) ErrLine(faults[i]);
  if (faults.size() > kMaxProblemsShown)
    ErrLine("and " + std::to_string(faults.size() - kMaxProblemsShown) + " more");
  // The summary comes last, after the faults it sums up.
  ErrLine("qx-zenk-ctl: " + summary);
  // With --json the error object is written in addition to the lines on standard error, not
  // instead of them.
  if (g.json) {
    QJsonArray problems;
    for (std::size_t i = 0; i < faults.size() && i < kMaxProblemsShown; ++i)
      problems.append(qtc::text(Escaped(faults[i])));
    // The exit field always matches the value returned below.
    QJsonObject o{{"exit", kExitUsage},
                  {"error", qtc::text(Escaped(summary))},
                  {"input", qtc::text(Escaped(name))},
                  {"problems", problems},
                  {"problems_total", static_cast<qint64>(faults.size())}};
    WriteOut(QJsonDocument(o).toJson().toStdString(), true);
  }
  // Always kExitUsage, so callers store the result directly as the refusal's exit code.
  return kExitUsage;
}

// The settings of FILE ("-": standard input): settings text, the JSON of read --json (one port's
// object, a plain object of settings, or the array of several ports), checked whole.
Input readSettingsInput(const Invocation& call, const ListSources& src, const char* command) {
  Input in;
  const Globals& g = call.globals;
  // Exactly one argument is required. None, or several files, give a usage error before anything
  // is opened.
  if (call.args.size() != 1)
    return {{}, {}, UsageError(std::string(command) + " takes one settings file")};
  const std::string& file = call.args.front();
  // Only used in messages: standard input gets a readable name there.
  const std::string name = file == "-" ? "(standard input)" : file;
  QFile f;
  // For "-", QFile wraps the standard input that is already open. Otherwise the comma expression
  // sets the path first, so open() uses it.
  const bool opened = file == "-" ? f.open(stdin, QIODevice::ReadOnly)
                                  : (f.setFileName(qtc::path(file)), f.open(QIODevice::ReadOnly));
  if (!opened)
    return {{}, {}, UsageError("cannot read " + file + ": " + f.errorString().toStdString())};
  // The size is tested before anything is read. The read below checks again against what actually
  // arrives, which also covers input whose size is not known in advance.
  if (f.size() > kMaxSettingsFile)
    return {
        {},
        {},
        refuse(g, name, {},
               name + " is larger than 1 MiB, too large for a settings file; nothing was sent")};
  // Reading one byte past the limit tells an input of exactly 1 << 20 bytes (accepted) from a
  // longer one (refused), without reading the whole of a large input.
  QByteArray data = f.read(kMaxSettingsFile + 1);
  if (data.size() > kMaxSettingsFile)
    return {
        {},
        {},
        refuse(g, name, {},
               name + " is larger than 1 MiB, too large for a settings file; nothing was sent")};
  // Parsing gathers every fault instead of stopping at the first, so one run names them all.
  SettingsInput parsed = ParseSettingsInput(
      std::string_view(data.constData(), static_cast<std::size_t>(data.size())), name, src);
  in.settings = std::move(parsed.settings);
  in.per_port = std::move(parsed.per_port);
  const std::vector<std::string>& faults = parsed.faults;
  // A single fault refuses the whole input: a file is never applied in part.
  if (!faults.empty()) {
    in.refused = refuse(g, name, faults, name + " refused; nothing was sent");
    return in;
  }
  // Input that parses without faults but yields neither per-port entries nor settings is refused
  // as well, through UsageError rather than refuse().
  if (in.per_port.empty() && in.settings.items.empty())
    in.refused = UsageError(name + " holds no settings");
  return in;
}

// The settings meant for the port of r: the file's, or its own entry of a several-port file;
// nothing (with r failed as a usage error) when the file has none for it.
const ParsedSettings* settingsFor(const Input& in, PortResult& r) {
  // A file holding one port's settings applies to every port of the run.
  if (in.per_port.empty()) return &in.settings;
  // The first entry in label order whose label equals the port's name or its device is used.
  for (const auto& [label, settings] : in.per_port)
    if (label == r.port || label == r.device) return &settings;
  // Only this port fails: the run's callback returns at once for it, with nothing sent.
  r.exit = kExitUsage;
  r.error = "the settings file has no settings for port " + r.port;
  return nullptr;
}

// What apply and set share: the apply itself and its report.
class ApplyingCommand : public PortCommand {
 protected:
  using PortCommand::PortCommand;
  // Each subclass parses its own input and reports its own refusals; run() only checks refused.
  virtual Input settingsOf(const Invocation& call, const ListSources& src) const = 0;
  bool showsProgress() const override { return true; }

 public:
  // Shared by apply and set; read in run() and passed to RunApply() as all.
  QList<QCommandLineOption> options() const override {
    return {QCommandLineOption(QStringLiteral("all"),
                               QStringLiteral("apply, set: sends every setting, also those the "
                                              "receiver holds already."))};
  }
  // The settings are loaded and checked once, before any port is opened. After that, each port
  // runs its own apply on the same Input.
  int run(const Invocation& call) override {
    const ListSources src = LoadListSources(call.globals.program_dir);
    const Input input = settingsOf(call, src);
    if (input.refused != kExitOk) return input.refused;
    const bool all = call.parser.isSet(QStringLiteral("all"));
    // The lambda captures src and input by reference; both live until runOnPorts returns.
    return runOnPorts(call.globals, [&src, &input, all](Wire& wire, PortResult& r) {
      const ParsedSettings* settings = settingsFor(input, r);
      if (!settings) return;
      RunApply(wire, src, *settings, r, all);
      // The per-setting summary goes to standard error only when this port's apply did not end
      // with kExitOk.
      if (r.exit != kExitOk) reportStates(r);
    });
  }

 private:
  // What became of each setting, on standard error, after an apply that did not end well.
  static void reportStates(const PortResult& r) {
    std::string verified, unverified, unsent;
    for (const SettingReport& s : r.settings) {
      // Changed and Unchanged count as verified. Failed picks the unsent list only because the
      // reference must bind somewhere; the next line skips it, since a failed setting is shown
      // among the differences.
      std::string& list = s.state == SettingState::NotVerified ? unverified
                          : s.state == SettingState::NotSent   ? unsent
                          : s.state == SettingState::Failed    ? unsent
                                                               : verified;
      if (s.state == SettingState::Failed) continue;
      list += (list.empty() ? "" : ", ") + s.setting->name;
    }
    // Prints "none" for an empty list, so all three lines are always written.
    const auto none = [](const std::string& l) { return l.empty() ? std::string("none") : l; };
    ErrLine(r.port + ": applied and verified (or held already): " + none(verified));
    ErrLine(r.port + ": sent, not verified: " + none(unverified));
    ErrLine(r.port + ": not sent: " + none(unsent));
  }
  void addJson(const PortResult& r, QJsonObject& o) const override {
    QJsonArray applied, not_applied, diffs, settings;
    for (const auto& n : r.applied) applied.append(QString::fromStdString(n));
    for (const auto& n : r.not_applied) not_applied.append(QString::fromStdString(n));
    for (const Difference& d : r.differences)
      diffs.append(QJsonObject{{"name", QString::fromStdString(d.name)},
                               {"sent", qtc::text(d.sent)},
                               {"read", qtc::text(d.read)}});
    for (const SettingReport& s : r.settings) {
      const SettingKind& kind = s.setting->rules();
      QJsonObject one{{"name", QString::fromStdString(s.setting->name)},
                      {"wanted", qtc::text(kind.written(s.wanted))},
                      {"state", QString::fromLatin1(StateText(s.state))}};
      // The value before the apply appears only when the first read matched one of the setting's
      // values.
      if (s.before) one["before"] = qtc::text(kind.written(*s.before));
      settings.append(one);
    }
    o["changed"] = r.changed;
    o["settings"] = settings;
    o["applied"] = applied;
    o["not_applied"] = not_applied;
    o["differences"] = diffs;
    // A dry run reports verified false even with kExitOk, because its listed lines mean nothing
    // was read back.
    o["verified"] = r.exit == kExitOk && r.dry_lines.empty();
  }
  std::string text(const PortResult& r) const override {
    std::string out;
    for (const SettingReport& s : r.settings)
      if (s.state == SettingState::Changed) {
        const SettingKind& kind = s.setting->rules();
        out += s.setting->name + ": changed from \"" +
               (s.before ? kind.written(*s.before) : std::string("(none of its values)")) +
               "\" to \"" + kind.written(s.wanted) + "\"\n";
      }
    for (const Difference& d : r.differences)
      out += d.name + ": sent \"" + d.sent + "\", the receiver reports \"" + d.read + "\"\n";
    // When anything was not applied, both lists replace the count line, and "nothing" stands for
    // an empty applied list.
    if (!r.not_applied.empty()) {
      std::string applied, rest;
      for (const auto& n : r.applied) applied += (applied.empty() ? "" : ", ") + n;
      for (const auto& n : r.not_applied) rest += (rest.empty() ? "" : ", ") + n;
      out += "Applied: " + (applied.empty() ? std::string("nothing") : applied) + "\n";
      out += "Not applied: " + rest + "\n";
    } else if (r.exit == kExitOk) {
      // The count covers every setting, unchanged ones included. For example, 3 settings with 2
      // unchanged print "3 settings applied and verified".
      out += std::to_string(r.settings.size()) + " settings applied and verified\n";
    }
    // The changed line appears on success, or after a failure once something was sent.
    if (r.exit == kExitOk || r.changed)
      out += std::string("changed: ") + (r.changed ? "yes" : "no") + "\n";
    return out;
  }
};

class ApplyCommand final : public ApplyingCommand {
 public:
  ApplyCommand()
      : ApplyingCommand(
            {"apply", "FILE", "applies a settings file and verifies it",
             "Checks the whole FILE (\"-\": standard input) first, naming every fault with its "
             "line; then reads the receiver and sends the settings in it that differ (every one "
             "with --all) as the window does, reads them back and verifies them. Reports each "
             "setting as changed, unchanged or failed, and \"changed: yes\" or \"no\": the same "
             "apply run twice sends nothing the second time. FILE is settings text as read "
             "writes it, or the JSON of read --json (of several ports: each port takes its "
             "own)."}) {}

 private:
  // Reads FILE with "apply" as the name given in its usage message.
  Input settingsOf(const Invocation& call, const ListSources& src) const override {
    return readSettingsInput(call, src, "apply");
  }
};

class SetCommand final : public ApplyingCommand {
 public:
  SetCommand()
      : ApplyingCommand(
            {"set", "NAME=VALUE...", "the same for settings given as arguments",
             "Checks every NAME=VALUE first (names and values as read writes them, without regard "
             "to case), then sends those that differ from the receiver's, reads them back and "
             "verifies them, as apply does."}) {}

 private:
  Input settingsOf(const Invocation& call, const ListSources& src) const override {
    Input in;
    // With no argument at all, nothing is parsed; this is a usage error.
    if (call.args.empty()) return {{}, {}, UsageError("set takes NAME=VALUE arguments")};
    in.settings = ParseAssignments(call.args, src);
    std::vector<std::string> faults;
    for (const Problem& p : in.settings.problems)
      faults.push_back("qx-zenk-ctl: argument " + std::to_string(p.line) + " (" +
                       call.args[p.line - 1] + "): " + p.message);
    // Any problem refuses every argument, so none is sent.
    if (!faults.empty()) in.refused = refuse(call.globals, "arguments", faults, "nothing was sent");
    return in;
  }
};

// check: the settings of a file read and compared, nothing written.
class CheckCommand final : public PortCommand {
 public:
  bool showsProgress() const override { return true; }
  CheckCommand()
      : PortCommand({"check", "FILE", "compares a receiver with a settings file; sends nothing",
                     "Checks the whole FILE as apply does, reads the receiver and compares: exit "
                     "0 when the receiver holds every value of FILE, 5 when it differs, with "
                     "each difference (name, the receiver's value, the wanted value). Only "
                     "queries are sent."}) {}
  int run(const Invocation& call) override {
    const ListSources src = LoadListSources(call.globals.program_dir);
    const Input input = readSettingsInput(call, src, "check");
    // Like apply: a refused file ends the command before any port is opened.
    if (input.refused != kExitOk) return input.refused;
    return runOnPorts(call.globals, [&src, &input](Wire& wire, PortResult& r) {
      const ParsedSettings* settings = settingsFor(input, r);
      if (!settings) return;
      // Only queries are sent. RunCheck sets the exit code and the differences that addJson() and
      // text() report.
      RunCheck(wire, src, *settings, r);
    });
  }

 private:
  void addJson(const PortResult& r, QJsonObject& o) const override {
    QJsonArray diffs;
    for (const Difference& d : r.differences)
      diffs.append(QJsonObject{{"name", QString::fromStdString(d.name)},
                               {"receiver", qtc::text(d.read)},
                               {"wanted", qtc::text(d.sent)}});
    // changed is true exactly when at least one difference was found.
    o["changed"] = r.changed;
    o["differences"] = diffs;
  }
  std::string text(const PortResult& r) const override {
    std::string out;
    for (const Difference& d : r.differences)
      out += d.name + ": the receiver has \"" + d.read + "\", wanted \"" + d.sent + "\"\n";
    // "the receiver matches" is written only on success; a mismatch prints just its differences.
    if (r.exit == kExitOk) out += "the receiver matches\n";
    return out;
  }
};

}  // namespace

// Each factory returns a fresh command, owned by the caller.
std::unique_ptr<Command> MakeCheckCommand() { return std::make_unique<CheckCommand>(); }
std::unique_ptr<Command> MakeApplyCommand() { return std::make_unique<ApplyCommand>(); }
std::unique_ptr<Command> MakeSetCommand() { return std::make_unique<SetCommand>(); }

}  // namespace qx::ctl
