#include "ctl/command.h"

#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QThread>
#include <iostream>
#include <mutex>

#include "link/port_error.h"
#include "platform/qt/qt_event_pump.h"
#include "platform/qt/qt_paths.h"
#include "platform/qt/qt_serial_port.h"
#include "platform/qt/qt_text.h"
#include "receiver/option_items.h"

namespace qx::ctl {

namespace {

std::mutex g_err_mutex;

std::vector<std::string> readOptionFile(const std::string& dir, std::string_view name) {
  QFile f(qtc::path(dir + "/" + std::string(name)));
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
    ErrLine(time + " " + label_ + " " + direction + " " + VisibleText(bytes));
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

struct Job {
  PortName port;
  PortResult result;
};

// Opens the port of job on a clock, pump and port of the calling thread and runs work on it;
// with --dry-run runs work on the list of lines instead.
void runJob(const Globals& g, Job& job, const std::function<void(Wire&, PortResult&)>& work) {
  PortResult& r = job.result;
  if (g.dry) {
    Wire wire(nullptr, r);
    work(wire, r);
    return;
  }
  QtClock clock;
  QtEventPump pump;
  QtSerialPort port(g.link_dirs);
  Transport transport(port, clock, pump,
                      TransportTiming::Timeout(static_cast<std::uint32_t>(g.timeout_ms)));
  TraceLines tracer(job.port.label);
  if (g.trace) transport.setTrafficObserver(&tracer);
  const PortOpenResult opened = transport.openDevice(job.port.device);
  if (!opened.ok) {
    r.exit = kExitPortError;
    r.error = portErrorText(job.port, opened, g.state_dir);
    return;
  }
  Wire wire(&transport, r);
  work(wire, r);
  transport.close();
}

}  // namespace

void ErrLine(const std::string& text) {
  std::lock_guard<std::mutex> lock(g_err_mutex);
  std::cerr << text << '\n' << std::flush;
}

int UsageError(const std::string& message) {
  ErrLine("qx-zenk-ctl: " + message);
  ErrLine("Try qx-zenk-ctl --help.");
  return kExitUsage;
}

ListSources LoadListSources(const std::string& program_dir) {
  ListSources src;
  for (const qx::Setting& row : ReceiverSettings())
    if (!row.options_file.empty())
      src.files.emplace(row.options_file, readOptionFile(program_dir, row.options_file));
  return src;
}

int PortCommand::runOnPorts(const Globals& g,
                            const std::function<void(Wire&, PortResult&)>& work) const {
  std::vector<std::unique_ptr<Job>> jobs;
  for (const QString& p : g.ports) {
    auto job = std::make_unique<Job>();
    job->port = ResolvePort(qtc::pathBytes(p), g.link_dirs);
    jobs.push_back(std::move(job));
  }
  const bool several = jobs.size() > 1;
  const auto run = [&](Job& job) {
    runJob(g, job, work);
    if (several) {
      const PortResult& r = job.result;
      const std::string state = r.exit == kExitOk ? "done" : "failed: " + r.error;
      ErrLine(job.port.label + ": " + state.substr(0, state.find('\n')));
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

  const auto latin = [](const std::string& s) { return qtc::text(s); };
  int exit = kExitOk;
  int failed = 0;
  QJsonArray json_ports;
  for (const auto& job : jobs) {
    const PortResult& r = job->result;
    exit = std::max(exit, r.exit);
    if (r.exit != kExitOk) {
      ++failed;
      if (!several) ErrLine("qx-zenk-ctl: " + job->port.label + ": " + r.error);
    }
    if (g.json) {
      QJsonObject o{{"port", QString::fromStdString(job->port.label)},
                    {"device", QString::fromStdString(job->port.device)},
                    {"exit", r.exit}};
      if (!r.error.empty()) o["error"] = QString::fromStdString(r.error);
      if (!r.dry_lines.empty()) {
        QJsonArray lines;
        for (const auto& l : r.dry_lines) lines.append(latin(l));
        o["lines"] = lines;
      }
      addJson(r, o);
      json_ports.append(o);
    } else if (!r.dry_lines.empty()) {
      std::string lines;
      for (const auto& l : r.dry_lines) lines += l + "\n";
      std::cout << (several ? prefixLines(lines, job->port.label + ": ") : lines);
    } else if (several && headed(r)) {
      std::cout << "# Port " + job->port.label + "\n" + text(r);
    } else {
      std::cout << (several ? prefixLines(text(r), job->port.label + ": ") : text(r));
    }
  }
  if (g.json) {
    const QJsonDocument doc =
        several ? QJsonDocument(json_ports) : QJsonDocument(json_ports.first().toObject());
    std::cout << doc.toJson().toStdString();
  }
  if (several) {
    // The details of each failure, then the summary.
    for (const auto& job : jobs)
      if (job->result.exit != kExitOk)
        ErrLine("qx-zenk-ctl: " + job->port.label + ": " + job->result.error);
    ErrLine(std::to_string(jobs.size()) + " ports: " + std::to_string(jobs.size() - failed) +
            " done, " + std::to_string(failed) + " failed");
  }
  std::cout << std::flush;
  return exit;
}

}  // namespace qx::ctl
