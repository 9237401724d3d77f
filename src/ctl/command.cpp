/*
 * Holds what every command shares: escaped output to standard error and standard output, the stop
 * flag set by SIGINT and SIGTERM, the --ports file parser and the runner of a command on its
 * ports. PortCommand::runOnPorts resolves each port and runs the work on it through runJob, in a
 * QThread per port when there are several, else on the calling thread. Only after all have
 * finished does it write each result as text or JSON, then the failures and a summary. runJob
 * builds its clock, event pump, serial port and Transport on the thread that runs it, or a Wire
 * without a transport for --dry-run.
 */
#include "ctl/command.h"

#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QThread>
#include <csignal>
#include <iostream>
#include <mutex>

#include "ctl/progress.h"
#include "link/port_error.h"
#include "platform/qt/qt_event_pump.h"
#include "platform/qt/qt_paths.h"
#include "platform/qt/qt_serial_port.h"
#include "platform/qt/qt_text.h"
#include "receiver/option_items.h"

namespace qx::ctl {

namespace {

// Serialises ErrLine, so lines from the port threads do not interleave.
std::mutex g_err_mutex;

// Set from the signal handler: lock-free atomics are all a handler may touch.
std::atomic<bool> g_stop{false};
std::atomic<int> g_stop_signal{0};

// The signal number is stored before the flag is raised, so a reader that sees g_stop also sees
// which signal came; a second signal overwrites the number.
extern "C" void onStopSignal(int signal) {
  g_stop_signal.store(signal);
  g_stop.store(true);
}

// A missing or unreadable file gives an empty list, not an error.
std::vector<std::string> readOptionFile(const std::string& dir, std::string_view name) {
  QFile f(qtc::path(dir + "/" + std::string(name)));
  if (!f.open(QIODevice::ReadOnly)) return {};
  const QByteArray data = f.readAll();
  return OptionItems(std::string(data.constData(), static_cast<std::size_t>(data.size())));
}

std::string portErrorText(const PortName& p, const PortOpenResult& r, const std::string& link_dir) {
  std::string text = "cannot open " + p.device + "\n";
  // A COMn port, or any cause other than a missing device, gets the shared detail text (a non-COM
  // port passes 1 as its number); a device path that does not exist gets its own advice.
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
  // --trace=telnet: a Telnet command in words, one line each.
  void negotiation(char direction, const std::string& what) {
    ErrLine(now() + " " + label_ + " telnet " + direction + " " + what);
  }
  // A +tls port's session, once per connection.
  void tls(const std::string& what) { ErrLine(now() + " " + label_ + " tls " + what); }

 private:
  static std::string now() {
    return QDateTime::currentDateTime().toString(QStringLiteral("HH:mm:ss.zzz")).toStdString();
  }
  void line(char direction, const Bytes& bytes) {
    // The bytes pass through VisibleText, and ErrLine escapes the whole line again.
    ErrLine(now() + " " + label_ + " " + direction + " " + VisibleText(bytes));
  }
  std::string label_;
};

// Puts prefix before every line, keeping each newline; a last line without a newline is prefixed
// too, and an empty text stays empty.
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
void runJob(const Globals& g, Job& job, const std::function<void(Wire&, PortResult&)>& work,
            std::function<void(const std::string&)> progress,
            const std::function<void(const PortOpenResult&, PortResult&)>& not_opened) {
  // Label and device are set before anything can fail, so a port that cannot be opened still
  // reports them.
  PortResult& r = job.result;
  r.port = job.port.label;
  r.device = job.port.device;
  // Dry run: a Wire with no transport, so no port is opened.
  if (g.dry) {
    Wire wire(nullptr, r);
    work(wire, r);
    return;
  }
  // All of these belong to the calling thread, which the port's notifiers need (see runOnPorts).
  QtClock clock;
  QtEventPump pump;
  QtSerialPort port(g.link_dirs, {}, g.tls);
  Transport transport(port, clock, pump,
                      TransportTiming::Timeout(static_cast<std::uint32_t>(g.timeout_ms)));
  TraceLines tracer(job.port.label);
  // The observer sees the transport's traffic only with --trace; the TLS session lines come with
  // either --trace or --trace=telnet.
  if (g.trace) transport.setTrafficObserver(&tracer);
  if (g.trace || g.trace_telnet)
    port.onTlsSession([&tracer](const std::string& what) { tracer.tls(what); });
  if (g.trace_telnet)
    port.onNegotiation([&tracer](char direction, const std::string& what) {
      tracer.negotiation(direction, what);
    });
  const PortOpenResult opened = transport.openDevice(job.port.device);
  // The work never runs on a port that failed to open; the command's notOpened may then rewrite
  // the exit code and the error.
  if (!opened.ok) {
    r.exit = kExitPortError;
    r.error = portErrorText(job.port, opened, g.state_dir);
    not_opened(opened, r);
    return;
  }
  // The Wire gets the pace, the global stop flag and the progress callback; the transport is
  // closed after the work returns.
  Wire wire(&transport, r,
            WireOptions{static_cast<std::uint32_t>(g.pace_ms), &g_stop, std::move(progress)});
  work(wire, r);
  transport.close();
}

}  // namespace

std::string Escaped(std::string_view text) {
  static const char* kHex = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  const auto escape = [&out](unsigned char b) {
    out += "\\x";
    out += kHex[b >> 4];
    out += kHex[b & 15];
  };
  for (std::size_t i = 0; i < text.size();) {
    const auto b = static_cast<unsigned char>(text[i]);
    // Newline, tab and printable ASCII pass through; DEL (0x7F) and every other byte below 0x80
    // are escaped.
    if (b == '\n' || b == '\t' || (b >= 0x20 && b < 0x7F)) {
      out += static_cast<char>(b);
      ++i;
      continue;
    }
    // A whole, shortest-form UTF-8 sequence of a character that is not a control character.
    std::size_t n = b >= 0xC2 && b <= 0xDF   ? 2
                    : b >= 0xE0 && b <= 0xEF ? 3
                    : b >= 0xF0 && b <= 0xF4 ? 4
                                             : 0;
    // Lead bytes 0x80 to 0xC1 and 0xF5 to 0xFF leave n at 0. A sequence cut short by the end of
    // the text, or one with a byte that is not 10xxxxxx, escapes only its lead byte, and the next
    // byte is examined afresh.
    bool ok = n > 0 && i + n <= text.size();
    for (std::size_t k = 1; ok && k < n; ++k)
      ok = (static_cast<unsigned char>(text[i + k]) & 0xC0) == 0x80;
    if (ok && n == 3) {
      const auto b1 = static_cast<unsigned char>(text[i + 1]);
      ok = !(b == 0xE0 && b1 < 0xA0) && !(b == 0xED && b1 >= 0xA0);  // overlong, surrogates
    }
    // 0xF0 with a second byte below 0x90 is overlong; 0xF4 with one from 0x90 up lies past
    // U+10FFFF.
    if (ok && n == 4) {
      const auto b1 = static_cast<unsigned char>(text[i + 1]);
      ok = !(b == 0xF0 && b1 < 0x90) && !(b == 0xF4 && b1 >= 0x90);
    }
    // C1 control characters (U+0080..U+009F) are control bytes to a terminal too.
    if (ok && n == 2 && b == 0xC2 && static_cast<unsigned char>(text[i + 1]) < 0xA0) ok = false;
    if (!ok) {
      escape(b);
      ++i;
      continue;
    }
    out.append(text.substr(i, n));
    i += n;
  }
  return out;
}

void ErrLine(const std::string& text) {
  std::lock_guard<std::mutex> lock(g_err_mutex);
  // Escaping happens inside the lock, and each line is flushed at once.
  std::cerr << Escaped(text) << '\n' << std::flush;
}

bool WriteOut(const std::string& text, bool raw) {
  std::cout << (raw ? text : Escaped(text)) << std::flush;
  // A failed stream stays failed, so after one failed write every later WriteOut also returns
  // false.
  if (std::cout) return true;
  ErrLine("qx-zenk-ctl: the results could not be written to standard output");
  return false;
}

void InstallStopSignals() {
  // sa_flags stays zero and the mask empty; the handler only stores atomics.
  struct sigaction action {};
  action.sa_handler = onStopSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

const std::atomic<bool>& StopRequested() { return g_stop; }

// Any other stop, SIGINT included, gives kExitInterrupted.
int InterruptedExit() { return g_stop_signal.load() == SIGTERM ? 143 : kExitInterrupted; }

int UsageError(const std::string& message) {
  ErrLine("qx-zenk-ctl: " + message);
  ErrLine("Try qx-zenk-ctl --help.");
  return kExitUsage;
}

// One entry per options file named in the receiver settings; emplace keeps the first read when a
// name repeats.
ListSources LoadListSources(const std::string& program_dir) {
  ListSources src;
  for (const qx::Setting& row : ReceiverSettings())
    if (!row.options_file.empty())
      src.files.emplace(row.options_file, readOptionFile(program_dir, row.options_file));
  return src;
}

PortList ParsePortList(const std::string& text) {
  PortList out;
  std::size_t at = 0;
  int line = 0;
  while (at < text.size()) {
    const std::size_t nl = text.find('\n', at);
    std::string l = text.substr(at, nl == std::string::npos ? std::string::npos : nl - at);
    // A last line without a newline is taken too, and a trailing newline adds no empty line.
    at = nl == std::string::npos ? text.size() : nl + 1;
    // Line numbers count from 1 and include blank and comment lines, so a problem names the file's
    // own line.
    ++line;
    std::vector<std::string> words;
    std::size_t i = 0;
    // Spaces, tabs and carriage returns all separate words, so a file with CRLF line ends reads
    // like one with LF.
    while (i < l.size()) {
      while (i < l.size() && (l[i] == ' ' || l[i] == '\t' || l[i] == '\r')) ++i;
      const std::size_t start = i;
      while (i < l.size() && l[i] != ' ' && l[i] != '\t' && l[i] != '\r') ++i;
      if (i > start) words.push_back(l.substr(start, i - start));
    }
    // A word starting with # begins a comment to the end of the line.
    for (std::size_t w = 0; w < words.size(); ++w)
      if (words[w].front() == '#') {
        // Everything from the first word that starts with # is dropped; a # inside a word
        // ("COM3#x") is part of it.
        words.resize(w);
        break;
      }
    if (words.empty()) continue;
    // The parse stops at once; the ports read so far come back with the problem, and RunCli
    // refuses the whole file.
    if (words.size() > 2) {
      out.problem = "line " + std::to_string(line) + ": a port and one label at most";
      return out;
    }
    out.ports << qtc::path(words[0]);
    out.labels.push_back(words.size() > 1 ? words[1] : std::string());
  }
  // A file with only blank or comment lines is refused too.
  if (out.ports.isEmpty()) out.problem = "it names no port";
  return out;
}

// Each byte is judged alone, so every byte of a multibyte character becomes its own '_'. Example:
// "room 2/14" becomes "room_2_14", ".hidden" becomes "_.hidden" and "" becomes "_".
std::string FileNameOf(const std::string& label) {
  std::string out;
  for (const char c : label) {
    const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      c == '.' || c == '-' || c == '_';
    out += keep ? c : '_';
  }
  if (out.empty() || out.front() == '.') out.insert(out.begin(), '_');
  return out;
}

int PortCommand::runOnPorts(const Globals& g,
                            const std::function<void(Wire&, PortResult&)>& work) const {
  std::vector<std::unique_ptr<Job>> jobs;
  for (qsizetype i = 0; i < g.ports.size(); ++i) {
    auto job = std::make_unique<Job>();
    // ResolvePort gives the port its label and device; a label from the --ports file then replaces
    // the label.
    job->port = ResolvePort(qtc::pathBytes(g.ports[i]), g.link_dirs);
    // A room label names the port in every result.
    const auto at = static_cast<std::size_t>(i);
    if (at < g.labels.size() && !g.labels[at].empty()) job->port.label = g.labels[at];
    jobs.push_back(std::move(job));
  }
  const bool several = jobs.size() > 1;
  // On a terminal, a line per port shows how far it is; --trace writes lines of its own there.
  std::unique_ptr<ProgressLines> progress;
  // Progress lines need a command that reports progress, a real run with no trace lines on
  // standard error, and ProgressWanted's assent.
  if (showsProgress() && !g.dry && !g.trace && !g.trace_telnet && ProgressWanted()) {
    std::vector<std::string> labels;
    for (const auto& job : jobs) labels.push_back(job->port.label);
    progress = std::make_unique<ProgressLines>(labels, TerminalWidth(), WriteErrRaw);
  }
  // Each run touches only its own Job and its own progress index; the progress lines and ErrLine
  // are the parts the threads share.
  const auto run = [&](Job& job, std::size_t index) {
    std::function<void(const std::string&)> report;
    if (progress)
      report = [&progress, index](const std::string& state) { progress->set(index, state); };
    runJob(g, job, work, std::move(report),
           [this](const PortOpenResult& opened, PortResult& r) { notOpened(opened, r); });
    if (several) {
      const PortResult& r = job.result;
      std::string state = r.exit == kExitOk ? "done" : "failed: " + r.error;
      // Only the error's first line goes into the state. Example: "COM3: failed: cannot open
      // /dev/ttyS2".
      state = job.port.label + ": " + state.substr(0, state.find('\n'));
      if (progress) {
        progress->print(state);
        progress->set(index, r.exit == kExitOk ? "done" : "failed");
      } else {
        ErrLine(state);
      }
    }
  };
  if (several) {
    // A QThread each: a port needs a thread with an event dispatcher for its notifiers,
    // though nothing runs an event loop (the waits block in poll).
    std::vector<std::unique_ptr<QThread>> threads;
    for (std::size_t i = 0; i < jobs.size(); ++i) {
      // run and the jobs are captured by reference and pointer; they stay valid because every
      // thread is waited for before this block ends.
      threads.emplace_back(QThread::create([&run, j = jobs[i].get(), i] { run(*j, i); }));
      threads.back()->start();
    }
    for (auto& t : threads) t->wait();
  } else {
    // A single port runs on the calling thread, with no QThread.
    run(*jobs.front(), 0);
  }
  if (progress) progress->finish();

  const auto latin = [](const std::string& s) { return qtc::text(s); };
  int exit = kExitOk;
  bool written = true;
  int failed = 0;
  QJsonArray json_ports;
  for (const auto& job : jobs) {
    const PortResult& r = job->result;
    // The overall code is the highest code of any port.
    exit = std::max(exit, r.exit);
    if (r.exit != kExitOk) {
      ++failed;
      // With one port its error goes out here; with several, all errors follow the output, below.
      if (!several) ErrLine("qx-zenk-ctl: " + job->port.label + ": " + r.error);
    }
    if (g.json) {
      QJsonObject o{{"port", QString::fromStdString(job->port.label)},
                    {"device", QString::fromStdString(job->port.device)},
                    {"exit", r.exit}};
      if (!r.error.empty()) o["error"] = QString::fromStdString(r.error);
      if (!r.dry_lines.empty()) {
        QJsonArray lines;
        // Dry-run lines are converted with qtc::text, unlike the label and device, which go
        // through fromStdString.
        for (const auto& l : r.dry_lines) lines.append(latin(l));
        o["lines"] = lines;
      }
      addJson(r, o);
      json_ports.append(o);
    } else if (!r.dry_lines.empty()) {
      std::string lines;
      for (const auto& l : r.dry_lines) lines += l + "\n";
      written = written && WriteOut(several ? prefixLines(lines, job->port.label + ": ") : lines);
    } else if (several && headed(r)) {
      written = written && WriteOut("# Port " + job->port.label + "\n" + text(r));
    } else {
      written =
          written && WriteOut(several ? prefixLines(text(r), job->port.label + ": ") : text(r));
    }
  }
  if (g.json) {
    // One port gives a single object, several an array; jobs holds at least one port, because
    // RunCli adds COM1 when none is given.
    const QJsonDocument doc =
        several ? QJsonDocument(json_ports) : QJsonDocument(json_ports.first().toObject());
    // In JSON mode the loop writes nothing, so this write alone decides written.
    written = WriteOut(doc.toJson().toStdString(), true);
  }
  if (several) {
    // The details of each failure, then the summary.
    for (const auto& job : jobs)
      if (job->result.exit != kExitOk)
        ErrLine("qx-zenk-ctl: " + job->port.label + ": " + job->result.error);
    ErrLine(std::to_string(jobs.size()) + " ports: " + std::to_string(jobs.size() - failed) +
            " done, " + std::to_string(failed) + " failed");
  }
  // A port stopped by a signal reports kExitInterrupted; here the signal decides between 130 and
  // 143.
  if (exit == kExitInterrupted) exit = InterruptedExit();
  // A failed write raises the code to at least kExitOutput and never lowers a higher one.
  if (!written) exit = std::max(exit, static_cast<int>(kExitOutput));
  return exit;
}

}  // namespace qx::ctl
