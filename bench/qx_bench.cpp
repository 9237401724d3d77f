// qx-bench: how light and how fast the tool is, measured in one run against qx-zenk-sim.
//
//   (a) CPU time / wall time while one waited transaction runs against a silent receiver
//   (b) CPU time / wall time during a full receiver Read
//   (c) the Read's wall time / 18 x 100 ms, the floor set by the 100 ms receive poll
//   (d) CPU time / wall time of the idle tool with the link open, over 10 s
//   (e) start-up to the window shown, and peak RSS, side by side with an empty Qt Widgets window
//       of the same size (qx-empty-window) and with CuteCom; for comparison, also the empty
//       window holding one label (what showing any text costs a Qt program)
//
// (a) to (c) run the tool's own code on the Qt backend in this process (its window shown on
// Xvfb when there is one, else offscreen); CPU is this process's getrusage. (d) and (e) start
// the real executables under Xvfb and watch them from outside: the window counts as shown when
// the X server maps it, CPU comes from /proc/<pid>/task/*/schedstat, peak RSS from VmHWM. The
// programs of (e) are started in turn, run by run, so that a change of load touches them alike;
// every program started runs on a private D-Bus session bus.
//
// Usage: qx-bench [--runs N] [--idle-seconds S] [--cutecom PATH] [--no-x] [--only abde]
//                 [--versus OTHER-QX-ZENK-RX] [--page 0|1|2] [--traffic on|off] [--record FILE]
// --traffic: (a) and (b) with the traffic record the tool keeps from start-up (on, the default)
// or without it; --record: that record also appended to FILE, a row at a time.
// --page: (d) and (e) start the tool with that page remembered (0 projector, the first start's,
// 1 receiver, 2 control panel). Prints one line per figure with its goal; exit status 1 when a
// figure misses its goal.

#include <fcntl.h>
#include <sys/resource.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QStyleFactory>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "app/traffic_monitor.h"
#include "e2e/e2e_support.h"
#include "map_watcher.h"
#include "shell/layout_table.h"
#include "shell/state_file.h"

namespace {

using namespace qx;
using namespace qx::e2e;
using qxbench::MapWatcher;
using SteadyClock = std::chrono::steady_clock;

double seconds(SteadyClock::duration d) { return std::chrono::duration<double>(d).count(); }

double selfCpuSeconds() {
  rusage ru{};
  ::getrusage(RUSAGE_SELF, &ru);
  auto s = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
  };
  return s(ru.ru_utime) + s(ru.ru_stime);
}

// CPU time of every thread of a process, in seconds, from the scheduler's nanosecond counts.
double processCpuSeconds(pid_t pid) {
  double total = 0;
  std::error_code ec;
  for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
    std::istringstream in(readFile(task.path() / "schedstat"));
    double ns = 0;
    if (in >> ns) total += ns / 1e9;
  }
  return total;
}

// A /proc/<pid>/status field in KiB (VmHWM: peak resident set).
long statusKiB(pid_t pid, const std::string& field) {
  std::istringstream in(readFile("/proc/" + std::to_string(pid) + "/status"));
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(field + ":", 0) == 0) return std::stol(line.substr(field.size() + 1));
  return -1;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n == 0 ? 0 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}
double worst(const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); }

bool g_missed = false;

// How much slower to show its window, and how much bigger, the tool may be than an empty window.
constexpr double kStartRatioGoal = 1.3;

// One figure: the median of the runs (the worst in brackets) against an upper goal.
void report(const char* label, const std::vector<double>& runs, double goal, const char* unit,
            int decimals) {
  const bool met = median(runs) <= goal;
  if (!met) g_missed = true;
  std::printf("%-58s %9.*f%s (worst %.*f)  goal <= %.*f  %s\n", label, decimals, median(runs), unit,
              decimals, worst(runs), decimals, goal, met ? "met" : "MISSED");
}

// ---- Xvfb and the window watcher

// A helper program that reports one line (a display number, a bus address) on a pipe whose
// descriptor it is given in its arguments; ended by SIGTERM with this object.
class ReportingChild {
 public:
  ReportingChild() = default;
  ReportingChild(const ReportingChild&) = delete;
  ReportingChild& operator=(const ReportingChild&) = delete;
  ~ReportingChild() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
  }

  // Starts args[0] from the PATH with args, where "{fd}" is replaced by the pipe's descriptor,
  // and reads the first line it writes there.
  bool start(std::vector<std::string> args) {
    int fds[2];
    if (::pipe(fds) != 0) return false;
    for (auto& a : args) {
      const auto at = a.find("{fd}");
      if (at != std::string::npos) a.replace(at, 4, std::to_string(fds[1]));
    }
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(fds[0]);
      std::vector<char*> argv;
      for (auto& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      ::execvp(argv[0], argv.data());
      ::_exit(127);
    }
    ::close(fds[1]);
    char c;
    while (::read(fds[0], &c, 1) == 1 && c != '\n') line_.push_back(c);
    ::close(fds[0]);
    return !line_.empty();
  }
  const std::string& line() const { return line_; }

 private:
  pid_t pid_ = -1;
  std::string line_;
};

class Xvfb {
 public:
  bool start() {
    if (!child_.start(
            {"Xvfb", "-displayfd", "{fd}", "-screen", "0", "1024x768x24", "-nolisten", "tcp"}))
      return false;
    display_ = ":" + child_.line();
    return true;
  }
  const std::string& display() const { return display_; }

 private:
  ReportingChild child_;
  std::string display_;
};

// A private D-Bus session bus for the programs started here (Qt looks for one at start-up; the
// desktop's own, if any, must not take part in the figures).
class SessionBus {
 public:
  bool start() {
    return child_.start({"dbus-daemon", "--session", "--nofork", "--print-address={fd}"});
  }
  const std::string& address() const { return child_.line(); }

 private:
  ReportingChild child_;
};

// A program started under the X server with its own empty home, ended by SIGTERM.
class Program {
 public:
  Program(const std::string& exe, const std::string& display, const fs::path& home,
          const std::vector<std::string>& args = {}) {
    std::vector<char*> argv{const_cast<char*>(exe.c_str())};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_ = ::fork();
    if (pid_ == 0) {
      ::setenv("DISPLAY", display.c_str(), 1);
      ::setenv("HOME", home.c_str(), 1);
      ::setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
      ::unsetenv("QT_QPA_PLATFORM");
      const int null = ::open("/dev/null", O_WRONLY);
      ::dup2(null, 1);
      ::dup2(null, 2);
      ::execv(exe.c_str(), argv.data());
      ::_exit(127);
    }
  }
  ~Program() { stop(); }
  pid_t pid() const { return pid_; }
  void stop() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    for (int i = 0; i < 300; ++i) {
      if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
        pid_ = 0;
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = 0;
  }

 private:
  pid_t pid_ = -1;
};

// A program whose start-up figure (e) measures, and what it measured.
struct Starter {
  Starter() = default;
  Starter(std::string e, std::vector<std::string> a, std::string w)
      : exe(std::move(e)), args(std::move(a)), window_name(std::move(w)) {}
  std::string exe;
  std::vector<std::string> args;
  std::string window_name;
  std::vector<double> startup_ms;
  std::vector<double> peak_mib;
};

// One start of s: time from the fork to the window mapped, then peak RSS after settle_s.
void measureStart(Starter& s, const std::string& display, double settle_s) {
  ProgramDir home;
  MapWatcher watch(display);
  if (!watch.ok()) return;
  const auto t0 = SteadyClock::now();
  Program p(s.exe, display, home.path(), s.args);
  const auto shown = watch.waitForMapped(s.window_name, 20);
  if (!shown) {
    std::fprintf(stderr, "qx-bench: %s showed no window \"%s\"\n", s.exe.c_str(),
                 s.window_name.c_str());
    return;
  }
  s.startup_ms.push_back(seconds(*shown - t0) * 1000);
  std::this_thread::sleep_for(std::chrono::duration<double>(settle_s));
  s.peak_mib.push_back(static_cast<double>(statusKiB(p.pid(), "VmHWM")) / 1024);
}

// CPU / wall of a started program over idle_s, after it has shown its window and settled.
std::optional<double> measureIdle(const std::string& exe, const std::string& window_name,
                                  const std::string& display, double idle_s) {
  ProgramDir home;
  MapWatcher watch(display);
  Program p(exe, display, home.path());
  if (!watch.ok() || !watch.waitForMapped(window_name, 20)) return std::nullopt;
  std::this_thread::sleep_for(std::chrono::seconds(1));
  const double c0 = processCpuSeconds(p.pid());
  const auto t0 = SteadyClock::now();
  std::this_thread::sleep_for(std::chrono::duration<double>(idle_s));
  const double cpu = processCpuSeconds(p.pid()) - c0;
  return cpu / seconds(SteadyClock::now() - t0);
}

std::string findInPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::istringstream in(path ? path : "");
  std::string dir;
  while (std::getline(in, dir, ':'))
    if (::access((fs::path(dir) / name).c_str(), X_OK) == 0) return (fs::path(dir) / name);
  return {};
}

// ---- in-process figures

// A program directory with the data files and a state file that opens the receiver page.
void receiverPageState(const ProgramDir& dir) {
  writeFile(dir.path() / kStateFileName, "1\r\n0\r\n0\r\n\"\"\r\n1\r\n");
}

// (a) CPU / wall over waited transactions that run to the end of their wait.
// The traffic record as the tool keeps it from start-up (on unless --traffic off), and, with
// --record FILE, appended to that file as well.
struct TrafficOptions {
  bool on = true;
  std::string record;
};

std::unique_ptr<AppTrafficMonitor> attachTraffic(E2EApp& app, const TrafficOptions& opt) {
  if (!opt.on) return nullptr;
  auto t = std::make_unique<AppTrafficMonitor>(*app.toolkit.window(), app.link(), app.services);
  if (!opt.record.empty() && !t->monitor().startRecording(opt.record)) g_missed = true;
  return t;
}

std::vector<double> silentTransactions(int runs, std::vector<double>& wait_ms,
                                       const TrafficOptions& traffic_opt) {
  ProgramDir dir;
  receiverPageState(dir);
  SimProcess sim(dir.path(), {"--silent"});
  E2EApp app(dir.str());
  app.start();
  const auto traffic = attachTraffic(app, traffic_opt);
  app.toolkit.window()->centreAndShow();
  pumpFor(300);
  std::vector<double> ratios;
  for (int r = 0; r < runs; ++r) {
    const double c0 = selfCpuSeconds();
    const auto t0 = SteadyClock::now();
    app.link().sendCommand("WP_Aspect[16:9]$\r");
    const double wall = seconds(SteadyClock::now() - t0);
    const double cpu = selfCpuSeconds() - c0;
    if (app.link().replyDone()) {
      std::fprintf(stderr, "qx-bench: the silent receiver answered\n");
      g_missed = true;
    }
    ratios.push_back(cpu / wall);
    wait_ms.push_back(wall * 1000);
  }
  return ratios;
}

// (b) and (c): full receiver Reads, clicked as a user would.
void fullReads(int runs, std::vector<double>& cpu_ratio, std::vector<double>& floor_ratio,
               const TrafficOptions& traffic_opt) {
  ProgramDir dir;
  receiverPageState(dir);
  SimProcess sim(dir.path());
  E2EApp app(dir.str());
  app.start();
  const auto traffic = attachTraffic(app, traffic_opt);
  app.toolkit.window()->centreAndShow();
  pumpFor(300);
  auto* read = app.widget<QPushButton>("cmd_ctrl_read");
  for (int r = 0; r < runs; ++r) {
    const double c0 = selfCpuSeconds();
    const auto t0 = SteadyClock::now();
    read->click();
    const double wall = seconds(SteadyClock::now() - t0);
    const double cpu = selfCpuSeconds() - c0;
    if (app.form->label("lab_ctrl_reply").visible()) {
      std::fprintf(stderr, "qx-bench: the Read failed\n");
      g_missed = true;
    }
    cpu_ratio.push_back(cpu / wall);
    floor_ratio.push_back(wall / 1.8);
    // A pause between Reads, as a user's would be; its length varies, so that the Reads start
    // at different points of the 100 ms receive poll (the first reply waits for the next tick).
    pumpFor(150 + 37 * r);
  }
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 5;
  TrafficOptions traffic;
  double idle_s = 10;
  bool use_x = true;
  std::string cutecom;
  std::string versus;         // another build of the tool, timed in the same runs (A/B)
  std::string only = "abde";  // which figures; (c) comes with (b)
  int page = -1;              // the page the tool of (d) and (e) remembers; none: the first start's
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--runs" && i + 1 < argc) {
      runs = std::max(1, std::atoi(argv[++i]));
    } else if (a == "--idle-seconds" && i + 1 < argc) {
      idle_s = std::atof(argv[++i]);
    } else if (a == "--cutecom" && i + 1 < argc) {
      cutecom = argv[++i];
    } else if (a == "--versus" && i + 1 < argc) {
      versus = argv[++i];
    } else if (a == "--no-x") {
      use_x = false;
    } else if (a == "--traffic" && i + 1 < argc &&
               (std::strcmp(argv[i + 1], "on") == 0 || std::strcmp(argv[i + 1], "off") == 0)) {
      traffic.on = std::strcmp(argv[++i], "on") == 0;
    } else if (a == "--record" && i + 1 < argc) {
      traffic.record = argv[++i];
    } else if (a == "--only" && i + 1 < argc) {
      only = argv[++i];
    } else if (a == "--page" && i + 1 < argc && std::strlen(argv[i + 1]) == 1 &&
               argv[i + 1][0] >= '0' && argv[i + 1][0] <= '2') {
      page = argv[++i][0] - '0';
    } else {
      std::fprintf(stderr,
                   "usage: qx-bench [--runs N] [--idle-seconds S] [--cutecom PATH] [--no-x] "
                   "[--only abde] [--versus OTHER-QX-ZENK-RX] [--page 0|1|2] [--traffic on|off] "
                   "[--record FILE]\n");
      return 2;
    }
  }
  auto want = [&only](char figure) { return only.find(figure) != std::string::npos; };
  if (cutecom.empty()) cutecom = findInPath("cutecom");

  Xvfb xvfb;
  const bool have_x = use_x && !findInPath("Xvfb").empty() && xvfb.start();
  if (have_x) {
    ::setenv("DISPLAY", xvfb.display().c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
  } else {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  }
  SessionBus bus;
  if (!findInPath("dbus-daemon").empty() && bus.start())
    ::setenv("DBUS_SESSION_BUS_ADDRESS", bus.address().c_str(), 1);
  else
    std::fprintf(stderr, "qx-bench: no private D-Bus session (dbus-daemon missing)\n");
  QApplication qapp(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("QX-ZENK-RX"));
  QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
  QApplication::setQuitOnLastWindowClosed(false);

  std::printf("qx-bench: %d runs per figure, window on %s\n\n", runs,
              have_x ? ("Xvfb " + xvfb.display()).c_str() : "offscreen");

  if (want('a')) {
    std::vector<double> wait_ms;
    const auto silent = silentTransactions(runs, wait_ms, traffic);
    report("(a) CPU / wall, waited transaction, silent receiver", silent, 0.05, "", 4);
    std::printf("    (length of that wait: %.0f ms)\n", median(wait_ms));
  }
  if (want('b')) {
    std::vector<double> read_cpu, read_floor;
    fullReads(runs, read_cpu, read_floor, traffic);
    report("(b) CPU / wall, full receiver Read", read_cpu, 0.02, "", 4);
    report("(c) Read wall time / (18 x 100 ms)", read_floor, 1.05, "", 3);
  }
  if (!want('d') && !want('e')) return g_missed ? 1 : 0;
  if (!have_x) {
    std::printf("\n(d), (e): not measured (no Xvfb)\n");
    return g_missed ? 1 : 0;
  }

  // The tool as installed next to this program, in a program directory of its own whose COM1
  // is a simulator.
  const fs::path bin_dir = fs::canonical("/proc/self/exe").parent_path();
  ProgramDir prog;
  const fs::path tool = prog.path() / "qx-zenk-rx";
  fs::copy_file(bin_dir / "qx-zenk-rx", tool);
  SimProcess sim(prog.path());
  const std::string title = "QX-ZENK-RX v2.2.8";
  if (page >= 0) {
    AppState state;
    state.page = static_cast<std::int16_t>(page);
    writeFile(prog.path() / kStateFileName, FormatAppState(state));
    std::printf("(d), (e): the tool starts on page %d\n", page);
  }

  if (want('d')) {
    const auto idle = measureIdle(tool, title, xvfb.display(), idle_s);
    if (idle) {
      report("(d) CPU / wall, idle with the link open", {*idle * 100}, 0.2, " %", 3);
    } else {
      std::printf("(d) not measured: the tool showed no window\n");
      g_missed = true;
    }
  }
  if (!want('e')) return g_missed ? 1 : 0;

  const WindowSpec& window = MainLayout().window;
  std::vector<Starter> starters{{(bin_dir / "qx-empty-window").string(),
                                 {std::to_string(window.client_width),
                                  std::to_string(window.client_height), "qx-empty-window"},
                                 "qx-empty-window"},
                                {tool, {}, title}};
  if (!cutecom.empty()) starters.push_back({cutecom, {}, "CuteCom"});
  const std::size_t labelled_at = starters.size();
  starters.push_back({(bin_dir / "qx-empty-window").string(),
                      {std::to_string(window.client_width), std::to_string(window.client_height),
                       "qx-empty-window-labelled", "Projector"},
                      "qx-empty-window-labelled"});
  // The other build runs from the same program directory, after the tool in each round.
  if (!versus.empty()) {
    const fs::path other = prog.path() / "qx-zenk-rx-versus";
    fs::copy_file(versus, other);
    starters.push_back({other.string(), {}, title});
  }
  for (int r = 0; r < runs; ++r)
    for (auto& s : starters) measureStart(s, xvfb.display(), 1.0);
  const Starter& empty = starters[0];
  const Starter& ours = starters[1];
  auto cell = [](const std::vector<double>& v, const char* unit, int decimals = 0) {
    char buf[64];
    if (v.empty()) return std::string("-");
    std::snprintf(buf, sizeof buf, "%.*f %s (worst %.*f)", decimals, median(v), unit, decimals,
                  worst(v));
    return std::string(buf);
  };
  const Starter none;
  const Starter& theirs = cutecom.empty() ? none : starters[2];
  std::printf("\n(e) started under Xvfb in turn, median of %d\n", runs);
  std::printf("    %-38s %-22s %-22s %s\n", "", "qx-zenk-rx", "empty window",
              cutecom.empty() ? "CuteCom (not installed)" : "CuteCom");
  std::printf("    %-38s %-22s %-22s %s\n", "start-up to window shown",
              cell(ours.startup_ms, "ms").c_str(), cell(empty.startup_ms, "ms").c_str(),
              cell(theirs.startup_ms, "ms").c_str());
  std::printf("    %-38s %-22s %-22s %s\n", "peak RSS (VmHWM, 1 s after shown)",
              cell(ours.peak_mib, "MiB", 1).c_str(), cell(empty.peak_mib, "MiB", 1).c_str(),
              cell(theirs.peak_mib, "MiB", 1).c_str());
  if (ours.startup_ms.empty() || empty.startup_ms.empty()) {
    g_missed = true;
    return 1;
  }
  // The tool beside the empty window: ratios of the medians.
  auto ratio = [&](const char* label, double value) {
    const bool met = value <= kStartRatioGoal;
    if (!met) g_missed = true;
    std::printf("%-58s %9.2f  goal <= %.2f  %s\n", label, value, kStartRatioGoal,
                met ? "met" : "MISSED");
  };
  std::printf("\n");
  ratio("(e) start-up / the empty window's", median(ours.startup_ms) / median(empty.startup_ms));
  ratio("(e) peak RSS / the empty window's", median(ours.peak_mib) / median(empty.peak_mib));
  if (const Starter& labelled = starters[labelled_at]; !labelled.startup_ms.empty()) {
    std::printf(
        "\n(e) the empty window with one label, in the same runs: start-up %s (%.2f x the empty "
        "window's), peak RSS %s (%.2f x); the tool's start-up is %.2f x its\n",
        cell(labelled.startup_ms, "ms").c_str(),
        median(labelled.startup_ms) / median(empty.startup_ms),
        cell(labelled.peak_mib, "MiB", 1).c_str(),
        median(labelled.peak_mib) / median(empty.peak_mib),
        median(ours.startup_ms) / median(labelled.startup_ms));
  }
  if (!versus.empty() && !starters.back().startup_ms.empty()) {
    const Starter& other = starters.back();
    std::printf(
        "\n(e) %s, in the same runs: start-up %s (%.2f x the empty window's), peak RSS %s "
        "(%.2f x)\n",
        versus.c_str(), cell(other.startup_ms, "ms").c_str(),
        median(other.startup_ms) / median(empty.startup_ms), cell(other.peak_mib, "MiB", 1).c_str(),
        median(other.peak_mib) / median(empty.peak_mib));
  }
  return g_missed ? 1 : 0;
}
