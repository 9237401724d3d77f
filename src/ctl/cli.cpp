#include "ctl/cli.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>
#include <cstdio>
#include <iostream>
#include <memory>
#include <mutex>

#include "ctl/operations.h"
#include "ctl/ports.h"
#include "link/port_error.h"
#include "platform/qt/qt_event_pump.h"
#include "platform/qt/qt_paths.h"
#include "platform/qt/qt_serial_port.h"
#include "platform/qt/qt_text.h"
#include "shell/option_lists.h"

namespace qx::ctl {

namespace {

// A little longer than the window's own wait for a reply (151 rounds of a 1 ms Delay).
constexpr int kDefaultTimeoutMs = 500;

const char* kDescription =
    "Reads and sets QX-ZENK-RX receivers over their RS-232 control port, without the window.\n"
    "\n"
    "Commands:\n"
    "  ports                  the serial devices present, the COMn links to them, and whether\n"
    "                         you may open them\n"
    "  info                   the receiver's and the transmitter's firmware versions\n"
    "  read                   every setting the window can set, one \"Name = Value\" per line\n"
    "  apply FILE             checks the whole FILE (\"-\": standard input) first, sends every\n"
    "                         setting in it as the window does, reads them back and verifies\n"
    "  set NAME=VALUE...      the same for settings given as arguments\n"
    "  key menu|minus|plus    presses a front-panel key (--repeat N times)\n"
    "\n"
    "With several --port options the command runs on all the ports at once.\n"
    "\n"
    "Exit codes: 0 done (apply/set: verified); 1 verification failed (the receiver reports\n"
    "other values than were sent); 2 usage error or a refused settings file (nothing sent);\n"
    "3 the port could not be opened; 4 no reply, a reply for another command, or the port lost.\n"
    "With several ports, the highest code of any port.";

std::mutex g_err_mutex;

void errLine(const std::string& text) {
  std::lock_guard<std::mutex> lock(g_err_mutex);
  std::cerr << text << '\n' << std::flush;
}

struct Job {
  PortName port;
  PortResult result;
};

std::vector<std::string> readOptionFile(const std::string& dir, const char* name) {
  QFile f(qtc::path(dir + "/" + name));
  if (!f.open(QIODevice::ReadOnly)) return {};
  const QByteArray data = f.readAll();
  return OptionItems(std::string(data.constData(), static_cast<std::size_t>(data.size())));
}

std::string portErrorText(const PortName& p, const PortOpenResult& r, const std::string& link_dir) {
  std::string text = "cannot open " + p.device + "\n";
  if (p.com > 0 || r.cause != PortOpenResult::Cause::Missing) {
    text += PortErrorDetail(r, p.com > 0 ? p.com : 1, link_dir);
  } else {
    text += "Device: " + r.device +
            "\nCause: the device does not exist.\nWhat to do: plug in the serial adapter; "
            "qx-zenk-ctl ports lists the serial devices present.";
    if (!r.detail.empty()) text += "\nSystem message: " + r.detail;
  }
  return text;
}

QJsonObject jsonOf(const std::string& command, const Job& job) {
  const PortResult& r = job.result;
  QJsonObject o{{"port", QString::fromStdString(job.port.label)},
                {"device", QString::fromStdString(job.port.device)},
                {"exit", r.exit}};
  if (!r.error.empty()) o["error"] = QString::fromStdString(r.error);
  const auto latin = [](const std::string& s) { return qtc::text(s); };
  if (!r.dry_lines.empty()) {
    QJsonArray lines;
    for (const auto& l : r.dry_lines) lines.append(latin(l));
    o["lines"] = lines;
  }
  if (command == "read" && r.exit == kExitOk && r.dry_lines.empty()) {
    QJsonObject settings, unmatched;
    for (const ReadValue& v : r.values) {
      const QString name = QString::fromStdString(v.setting->name);
      if (v.shown)
        settings[name] =
            latin(v.setting->kind == Kind::DisplayCommand ? DisplayHex(*v.shown) : *v.shown);
      else
        unmatched[name] = latin(Visible(v.raw));
    }
    o["settings"] = settings;
    if (!unmatched.isEmpty()) o["unmatched"] = unmatched;
  }
  if (command == "info") {
    if (r.fw_receiver_ok) o["receiver_firmware"] = latin(r.fw_receiver);
    if (r.fw_transmitter_ok) o["transmitter_firmware"] = latin(r.fw_transmitter);
  }
  if (command == "apply" || command == "set") {
    QJsonArray applied, not_applied, diffs;
    for (const auto& n : r.applied) applied.append(QString::fromStdString(n));
    for (const auto& n : r.not_applied) not_applied.append(QString::fromStdString(n));
    for (const Difference& d : r.differences)
      diffs.append(QJsonObject{{"name", QString::fromStdString(d.name)},
                               {"sent", latin(d.sent)},
                               {"read", latin(d.read)}});
    o["applied"] = applied;
    o["not_applied"] = not_applied;
    o["differences"] = diffs;
    o["verified"] = r.exit == kExitOk && r.dry_lines.empty();
  }
  return o;
}

std::string textOf(const std::string& command, const Job& job) {
  const PortResult& r = job.result;
  std::string out;
  if (!r.dry_lines.empty()) {
    for (const auto& l : r.dry_lines) out += l + "\n";
    return out;
  }
  if (command == "read" && r.exit == kExitOk) return FormatSettingsText(r.values);
  if (command == "info") {
    if (r.fw_receiver_ok) out += "Receiver firmware: " + Visible(r.fw_receiver) + "\n";
    if (r.fw_transmitter_ok) out += "Transmitter firmware: " + Visible(r.fw_transmitter) + "\n";
  }
  if (command == "apply" || command == "set") {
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
  }
  return out;
}

// --trace: every send and every batch of received bytes on standard error, with the time.
class TraceLines : public TrafficObserver {
 public:
  explicit TraceLines(std::string label) : label_(std::move(label)) {}
  void sent(const Bytes& bytes) override { line('>', bytes); }
  void received(const Bytes& bytes) override { line('<', bytes); }

 private:
  void line(char direction, const Bytes& bytes) {
    const std::string time =
        QDateTime::currentDateTime().toString(QStringLiteral("HH:mm:ss.zzz")).toStdString();
    errLine(time + " " + label_ + " " + direction + " " + VisibleText(bytes));
  }
  std::string label_;
};

std::string prefixLines(const std::string& text, const std::string& prefix) {
  std::string out;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t nl = text.find('\n', at);
    const std::size_t end = nl == std::string::npos ? text.size() : nl + 1;
    out += prefix + text.substr(at, end - at);
    at = end;
  }
  return out;
}

}  // namespace

int RunCli(const QStringList& arguments) {
  QCommandLineParser parser;
  parser.setApplicationDescription(QString::fromLatin1(kDescription));
  parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
  const QCommandLineOption help_opt({QStringLiteral("h"), QStringLiteral("help")},
                                    QStringLiteral("Shows this help."));
  const QCommandLineOption version_opt(QStringLiteral("version"),
                                       QStringLiteral("Shows the version."));
  const QCommandLineOption port_opt(
      {QStringLiteral("p"), QStringLiteral("port")},
      QStringLiteral("COMn (looked up as the window does: the per-user folder, the program "
                     "directory, /dev/ttyS<n-1>) or a device path such as /dev/ttyUSB0 or a "
                     "/dev/serial/by-id/ name. Repeatable. Default COM1."),
      QStringLiteral("P"));
  const QCommandLineOption json_opt(QStringLiteral("json"),
                                    QStringLiteral("Writes the results as JSON."));
  const QCommandLineOption trace_opt(
      QStringLiteral("trace"),
      QStringLiteral("Writes every line sent (>) and received (<) to standard error, with the "
                     "time."));
  const QCommandLineOption dry_opt(
      QStringLiteral("dry-run"),
      QStringLiteral("Prints the lines it would send; opens no port and sends nothing."));
  const QCommandLineOption timeout_opt(
      QStringLiteral("timeout"),
      QStringLiteral("How long to wait for each reply, in milliseconds (default 500)."),
      QStringLiteral("MS"), QString::number(kDefaultTimeoutMs));
  const QCommandLineOption repeat_opt(QStringLiteral("repeat"),
                                      QStringLiteral("key: how many presses (default 1)."),
                                      QStringLiteral("N"), QStringLiteral("1"));
  parser.addOptions(
      {help_opt, version_opt, port_opt, json_opt, trace_opt, dry_opt, timeout_opt, repeat_opt});
  parser.addPositionalArgument(QStringLiteral("command"),
                               QStringLiteral("ports, info, read, apply, set or key"));
  parser.addPositionalArgument(QStringLiteral("arguments"),
                               QStringLiteral("FILE for apply, NAME=VALUE... for set, the key for "
                                              "key"),
                               QStringLiteral("[arguments...]"));

  const auto usage = [&parser](const std::string& message) {
    errLine("qx-zenk-ctl: " + message);
    errLine("Try qx-zenk-ctl --help.");
    (void)parser;
    return static_cast<int>(kExitUsage);
  };
  if (!parser.parse(arguments)) return usage(parser.errorText().toStdString());
  if (parser.isSet(help_opt)) {
    std::cout << parser.helpText().toStdString() << std::flush;
    return kExitOk;
  }
  if (parser.isSet(version_opt)) {
    std::cout << "qx-zenk-ctl " << QX_VERSION << "\n";
    return kExitOk;
  }
  const QStringList pos = parser.positionalArguments();
  if (pos.isEmpty()) return usage("no command given");
  const std::string command = pos.front().toStdString();
  std::vector<std::string> args;
  for (qsizetype i = 1; i < pos.size(); ++i) args.push_back(pos[i].toLocal8Bit().toStdString());

  bool number_ok = false;
  const int timeout_ms = parser.value(timeout_opt).toInt(&number_ok);
  if (!number_ok || timeout_ms <= 0) return usage("--timeout takes a number of milliseconds");
  const int repeat = parser.value(repeat_opt).toInt(&number_ok);
  if (!number_ok || repeat < 1 || repeat > 1000) return usage("--repeat takes a number 1 to 1000");
  const bool json = parser.isSet(json_opt);
  const bool dry = parser.isSet(dry_opt);
  const bool trace = parser.isSet(trace_opt);

  const std::string program_dir = qtc::pathBytes(QCoreApplication::applicationDirPath());
  const std::string state_dir = chooseStateDir(program_dir);
  const std::vector<std::string> link_dirs = comLinkDirs(state_dir, program_dir);

  if (command == "ports") {
    if (!args.empty()) return usage("ports takes no arguments");
    const PortsReport report = ListPorts(link_dirs);
    if (json)
      std::cout << QJsonDocument(report.json).toJson().toStdString();
    else
      std::cout << report.text;
    return kExitOk;
  }

  ListSources src;
  src.auto_off = readOptionFile(program_dir, "auto_off.txt");
  src.input_prefer = readOptionFile(program_dir, "input_prefer.txt");
  src.output_reso = readOptionFile(program_dir, "output_reso.txt");

  ParsedSettings settings;
  std::string key;
  if (command == "info" || command == "read") {
    if (!args.empty()) return usage(command + " takes no arguments");
  } else if (command == "apply") {
    if (args.size() != 1) return usage("apply takes one settings file");
    const std::string& file = args.front();
    QFile f;
    const bool opened = file == "-" ? f.open(stdin, QIODevice::ReadOnly)
                                    : (f.setFileName(qtc::path(file)), f.open(QIODevice::ReadOnly));
    if (!opened) return usage("cannot read " + file + ": " + f.errorString().toStdString());
    const QByteArray data = f.readAll();
    const std::string text(data.constData(), static_cast<std::size_t>(data.size()));
    const std::string name = file == "-" ? "(standard input)" : file;
    const std::size_t first = text.find_first_not_of(" \t\r\n");
    if (first != std::string::npos && text[first] == '{') {
      // The JSON that read --json writes: its "settings" object (or a plain object of them).
      QJsonParseError err{};
      const QJsonDocument doc = QJsonDocument::fromJson(data, &err);
      if (!doc.isObject()) return usage(name + ": " + err.errorString().toStdString());
      QJsonObject obj = doc.object();
      if (obj.contains("settings")) obj = obj.value("settings").toObject();
      std::vector<std::string> pairs;
      std::vector<std::string> keys;
      for (auto it = obj.begin(); it != obj.end(); ++it) {
        pairs.push_back(it.key().toStdString() + "=" + qtc::bytes(it.value().toString()));
        keys.push_back(it.key().toStdString());
      }
      settings = ParseAssignments(pairs, src);
      for (const Problem& p : settings.problems)
        errLine(name + ": " + (p.line > 0 ? "\"" + keys[p.line - 1] + "\": " : "") + p.message);
    } else {
      settings = ParseSettingsText(text, src);
      for (const Problem& p : settings.problems)
        errLine(name + ":" + std::to_string(p.line) + ": " + p.message);
    }
    if (!settings.problems.empty()) {
      errLine("qx-zenk-ctl: " + name + " refused; nothing was sent");
      return kExitUsage;
    }
    if (settings.items.empty()) return usage(name + " holds no settings");
  } else if (command == "set") {
    if (args.empty()) return usage("set takes NAME=VALUE arguments");
    settings = ParseAssignments(args, src);
    for (const Problem& p : settings.problems)
      errLine("qx-zenk-ctl: argument " + std::to_string(p.line) + " (" + args[p.line - 1] +
              "): " + p.message);
    if (!settings.problems.empty()) {
      errLine("qx-zenk-ctl: nothing was sent");
      return kExitUsage;
    }
  } else if (command == "key") {
    if (args.size() != 1 || KeyWord(args.front()).empty())
      return usage("key takes one of menu, minus, plus");
    key = args.front();
  } else {
    return usage("unknown command \"" + command + "\"");
  }

  QStringList port_args = parser.values(port_opt);
  if (port_args.isEmpty()) port_args << QStringLiteral("COM1");
  std::vector<std::unique_ptr<Job>> jobs;
  for (const QString& p : port_args) {
    auto job = std::make_unique<Job>();
    job->port = ResolvePort(qtc::pathBytes(p), link_dirs);
    jobs.push_back(std::move(job));
  }
  const bool several = jobs.size() > 1;

  const auto runCommand = [&](Wire& wire, PortResult& r) {
    if (command == "info")
      RunInfo(wire, r);
    else if (command == "read")
      RunRead(wire, src, r);
    else if (command == "key")
      RunKey(wire, key, repeat, r);
    else
      RunApply(wire, src, settings, r);
  };
  const auto work = [&](Job& job) {
    PortResult& r = job.result;
    if (dry) {
      Wire wire(nullptr, r);
      runCommand(wire, r);
      return;
    }
    // Each port on its own clock, pump and port, in the thread that runs it.
    QtClock clock;
    QtEventPump pump;
    QtSerialPort port(link_dirs);
    Transport transport(port, clock, pump,
                        TransportTiming::Timeout(static_cast<std::uint32_t>(timeout_ms)));
    TraceLines tracer(job.port.label);
    if (trace) transport.setTrafficObserver(&tracer);
    const PortOpenResult opened = transport.openDevice(job.port.device);
    if (!opened.ok) {
      r.exit = kExitPortError;
      r.error = portErrorText(job.port, opened, state_dir);
      return;
    }
    Wire wire(&transport, r);
    runCommand(wire, r);
    transport.close();
  };
  const auto run = [&](Job& job) {
    work(job);
    if (several) {
      const PortResult& r = job.result;
      const std::string state = r.exit == kExitOk ? "done" : "failed: " + r.error;
      errLine(job.port.label + ": " + state.substr(0, state.find('\n')));
    }
  };

  if (several) {
    // A QThread each: QSerialPort needs a thread with an event dispatcher for its notifiers,
    // though nothing runs an event loop (the waits block in poll).
    std::vector<std::unique_ptr<QThread>> threads;
    for (auto& job : jobs) {
      threads.emplace_back(QThread::create([&run, j = job.get()] { run(*j); }));
      threads.back()->start();
    }
    for (auto& t : threads) t->wait();
  } else {
    run(*jobs.front());
  }

  int exit = kExitOk;
  int failed = 0;
  QJsonArray json_ports;
  for (const auto& job : jobs) {
    const PortResult& r = job->result;
    exit = std::max(exit, r.exit);
    if (r.exit != kExitOk) {
      ++failed;
      if (!several) errLine("qx-zenk-ctl: " + job->port.label + ": " + r.error);
    }
    if (json) {
      json_ports.append(jsonOf(command, *job));
    } else {
      std::string text = textOf(command, *job);
      if (several && command == "read" && r.dry_lines.empty() && r.exit == kExitOk)
        text = "# Port " + job->port.label + "\n" + text;
      else if (several)
        text = prefixLines(text, job->port.label + ": ");
      std::cout << text;
    }
  }
  if (json) {
    const QJsonDocument doc =
        several ? QJsonDocument(json_ports) : QJsonDocument(json_ports.first().toObject());
    std::cout << doc.toJson().toStdString();
  }
  if (several) {
    // The details of each failure, then the summary.
    for (const auto& job : jobs)
      if (job->result.exit != kExitOk)
        errLine("qx-zenk-ctl: " + job->port.label + ": " + job->result.error);
    errLine(std::to_string(jobs.size()) + " ports: " + std::to_string(jobs.size() - failed) +
            " done, " + std::to_string(failed) + " failed");
  }
  std::cout << std::flush;
  return exit;
}

}  // namespace qx::ctl
