// qx-ctl-bench: wall time of qx-zenk-ctl against qx-zenk-sim processes.
// - read and apply (every setting, with verification) on one receiver, each beside its floor:
//   the bytes of its lines and their replies on a 115200 baud wire, plus the simulator's round
//   trips for the same lines, measured here by sending them to the simulator one by one. Each
//   must take at most 1.5 times its floor.
// - apply on eight receivers at once: at most 1.2 times one.
//   Both against simulators at the pseudo-terminal's speed and at 115200 baud; the goals are
//   judged at 115200 baud, a receiver's line speed.
// - where ser2net is installed, read over rfc2217:// through ser2net beside read over the
//   pseudo-terminal of the same simulator: at most 1.1 times, judged with ser2net configured
//   as the README shows (chardelay: false) and the simulator at 115200 baud; with ser2net's
//   default, which holds every reply until the line has been quiet for a while, and at the
//   terminal's speed, for comparison.
// - against peers that are no receiver (tests/flood_peer.h: random bytes, an endless Telnet
//   subnegotiation, IAC IAC without end, options switched without end, a silent one) over tcp://
//   and rfc2217://, four ports of which one floods, and a simulator's --flood on a
//   pseudo-terminal: the peak memory of qx-zenk-ctl (at most 64 MiB) and its time to give up
//   (at most its waits plus 0.5 s: --timeout 500, and for rfc2217:// the 3 s for the server's
//   answers to the line settings).
// - where ser2net and openssl are installed, read over rfc2217+tls:// (a ser2net accepter with
//   ssl(...,clientauth), certificates made here) beside read over rfc2217:// from ser2net in
//   front of the same simulator at 115200 baud, in turns: at most 1.2 times. What a TLS
//   connection adds is reported apart, in two parts: loading and starting the TLS library (an
//   open of a +tls port where nothing listens beside one of a clear port, which fail alike at
//   the connection, after the library's start and the certificate files' check) and the rest,
//   mostly the handshake (info, two lines, over both, the difference of their medians, less the
//   library's start).
// Exit status 1 when a goal is missed.
//
//   qx-ctl-bench [--runs N] [--ports N] [--floods-only] [--tls-only]

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "ctl/ctl_process.h"
#include "flood_peer.h"
#include "serial_server.h"
#include "test_pki.h"

using namespace qx::ctltest;

namespace {

// A run that could not be measured; thrown so that the simulators and servers are stopped.
struct Failed : std::runtime_error {
  using std::runtime_error::runtime_error;
};

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

double timed(const fs::path& dir, const std::vector<std::string>& args, std::string* out) {
  const auto start = std::chrono::steady_clock::now();
  const CtlRun r = ctl(dir, args);
  const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (r.exit != 0) {
    throw Failed(args.front() + " failed (" + std::to_string(r.exit) + "):\n" + r.out + r.err);
  }
  if (out) *out = r.out;
  return s;
}

// read over rfc2217:// through ser2net and over the pseudo-terminal, in turns; true when the
// network's median is within 1.1 times the pseudo-terminal's (or ser2net is not there).
// no_char_delay: ser2net with "chardelay: false", which passes each byte on at once.
// line_speed: the simulator takes a 115200 baud line's time, as a receiver does.
bool networkRead(const fs::path& dir, int runs, bool no_char_delay, bool line_speed) {
  using qx::testsupport::SerialServer;
  if (const auto why = SerialServer::missing(SerialServer::Kind::Ser2netRfc2217)) {
    std::printf("read over rfc2217:// left out: %s\n", why->c_str());
    return true;
  }
  const std::string name =
      std::string(no_char_delay ? "net-nodelay" : "net") + (line_speed ? "-115200" : "");
  std::vector<std::string> sim_args = {"--set", "Aspect=16:9", "--set", "DisplayOn=P\\xFF\\r"};
  if (line_speed) sim_args.insert(sim_args.end(), {"--baud", "115200"});
  Sim sim(dir, name, sim_args);
  const fs::path server_dir = dir / ("ser2net-" + name);
  fs::create_directories(server_dir);
  SerialServer server(SerialServer::Kind::Ser2netRfc2217, sim.device(), server_dir, no_char_delay);
  if (!server.ready()) {
    throw Failed("ser2net did not start:\n" + server.log());
  }
  std::vector<double> pty, net;
  std::string pty_out, net_out;
  for (int r = 0; r < runs; ++r) {
    pty.push_back(timed(dir, {"read", "--timeout", "500", "--port", sim.device()}, &pty_out));
    net.push_back(timed(dir, {"read", "--timeout", "500", "--port", server.url()}, &net_out));
    if (net_out != pty_out) {
      throw Failed("read over the network differs from read over the pseudo-terminal");
    }
  }
  const double mp = median(pty), mn = median(net);
  const double ratio = mn / mp;
  std::printf(
      "qx-zenk-ctl read (%d runs, median), simulator at %s: pseudo-terminal %.3f s, rfc2217:// "
      "through ser2net%s %.3f s, ratio %.2f (%s)\n",
      runs, line_speed ? "115200 baud" : "the terminal's speed", mp,
      no_char_delay ? " (chardelay: false)" : "", mn, ratio,
      !no_char_delay ? "for comparison: ser2net holds each reply a while"
      : line_speed   ? "goal <= 1.10"
                     : "for comparison");
  std::fflush(stdout);
  return ratio <= 1.1;
}

// read over rfc2217+tls:// beside rfc2217://, both through ser2net (chardelay: false) in front of
// one simulator at 115200 baud; true when the TLS median is within 1.2 times the clear one (or
// ser2net or openssl is not there).
bool tlsRead(const fs::path& dir, int runs) {
  using qx::testsupport::SerialServer;
  using qx::testsupport::TestPki;
  auto why = SerialServer::missing(SerialServer::Kind::Ser2netRfc2217);
  if (!why) why = TestPki::missing();
  if (why) {
    std::printf("read over rfc2217+tls:// left out: %s\n", why->c_str());
    return true;
  }
  TestPki pki(dir / "pki");
  if (!pki.ca("ca") || !pki.issue("server", "ca", "serial-server", "IP:127.0.0.1") ||
      !pki.issue("installer", "ca", "installer", "", true))
    throw Failed("openssl could not make the certificates");
  const qx::testsupport::TlsAccepter accepter{pki.key("server").string(),
                                              pki.pem("server").string(), pki.pem("ca").string(),
                                              pki.allow("installer", {"ca"}).string()};
  Sim sim(dir, "tls", {"--baud", "115200", "--set", "DisplayOn=P\\xFF\\r"});
  fs::create_directories(dir / "ser2net-clear");
  fs::create_directories(dir / "ser2net-tls");
  SerialServer clear(SerialServer::Kind::Ser2netRfc2217, sim.device(), dir / "ser2net-clear", true);
  SerialServer tls(SerialServer::Kind::Ser2netRfc2217, sim.device(), dir / "ser2net-tls", true,
                   accepter);
  if (!clear.ready() || !tls.ready()) throw Failed("ser2net did not start:\n" + tls.log());
  const std::vector<std::string> files = {"--tls-ca",   pki.pem("ca").string(),
                                          "--tls-cert", pki.pem("installer").string(),
                                          "--tls-key",  pki.key("installer").string()};
  const auto over = [&](const std::string& command, const std::string& url, std::string* out) {
    std::vector<std::string> args = {command, "--timeout", "500", "--port", url};
    args.insert(args.end(), files.begin(), files.end());
    return timed(dir, args, out);
  };
  // Refused at the connection: the same work up to it, the TLS library's start apart.
  const std::string nowhere = "127.0.0.1:" + std::to_string(qx::testsupport::freeLoopbackPort());
  const auto refused = [&](const std::string& scheme) {
    std::vector<std::string> args = {"info", "--timeout", "500", "--port", scheme + nowhere};
    args.insert(args.end(), files.begin(), files.end());
    const auto start = std::chrono::steady_clock::now();
    const CtlRun r = ctl(dir, args);
    if (r.exit != 3) throw Failed("info on a closed port gave " + std::to_string(r.exit));
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  };
  std::vector<double> read_clear, read_tls, info_clear, info_tls, none_clear, none_tls;
  std::string clear_out, tls_out;
  for (int r = 0; r < runs; ++r) {
    read_clear.push_back(over("read", clear.url(), &clear_out));
    read_tls.push_back(over("read", tls.url(), &tls_out));
    if (tls_out != clear_out) throw Failed("read over TLS differs from read in clear");
    info_clear.push_back(over("info", clear.url(), nullptr));
    info_tls.push_back(over("info", tls.url(), nullptr));
    none_clear.push_back(refused("rfc2217://"));
    none_tls.push_back(refused("rfc2217+tls://"));
  }
  const double mc = median(read_clear), mt = median(read_tls);
  const double ratio = mt / mc;
  const double connection = (median(info_tls) - median(info_clear)) * 1000.0;
  const double library = (median(none_tls) - median(none_clear)) * 1000.0;
  std::printf(
      "qx-zenk-ctl read (%d runs, median), simulator at 115200 baud, ser2net (chardelay: "
      "false): rfc2217:// %.3f s, rfc2217+tls:// %.3f s, ratio %.2f (goal <= 1.20); what a TLS "
      "connection adds (info over both, difference of medians) %.1f ms: the TLS library's "
      "start %.1f ms, the handshake and the rest %.1f ms\n",
      runs, mc, mt, ratio, connection, library, connection - library);
  std::fflush(stdout);
  return ratio <= 1.2;
}

// The floor of a run that sent lines: their bytes and their replies' on the wire, and the
// simulator's round trips for them.
struct Floor {
  std::size_t lines = 0, bytes = 0;
  double wire_s = 0, round_trips_s = 0;
  double total() const { return wire_s + round_trips_s; }
};

// Sends each line to the simulator on device and takes its reply: once to learn each reply's
// length (the reply is whole when nothing more comes for 50 ms; not timed), then runs times
// timed, each line's time ending with the last byte of its reply. The median of the timed runs.
Floor measureFloor(const std::string& device, const std::vector<std::string>& lines, int runs) {
  const int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY);
  if (fd < 0) {
    throw Failed("cannot open " + device);
  }
  termios tio{};
  ::tcgetattr(fd, &tio);
  ::cfmakeraw(&tio);
  ::cfsetspeed(&tio, B115200);
  ::tcsetattr(fd, TCSANOW, &tio);
  ::tcflush(fd, TCIOFLUSH);
  const auto send = [fd](const std::string& line) {
    if (::write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
      throw Failed("cannot write to the simulator");
    }
  };
  // Reads until want bytes came (want 0: until quiet_ms pass without a byte); the count read.
  const auto take = [fd](std::size_t want, int quiet_ms) {
    std::size_t got = 0;
    char buf[4096];
    while (want == 0 || got < want) {
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, want == 0 ? quiet_ms : 2000) <= 0) break;
      const ssize_t n = ::read(fd, buf, sizeof buf);
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    return got;
  };
  Floor f;
  f.lines = lines.size();
  std::vector<std::size_t> reply;
  // Twice: the first pass leaves the simulator as the lines leave it, so that the second's
  // replies are those of every later pass.
  for (int pass = 0; pass < 2; ++pass) {
    reply.clear();
    for (const std::string& line : lines) {
      send(line);
      reply.push_back(take(0, 50));
    }
  }
  for (std::size_t i = 0; i < lines.size(); ++i) f.bytes += lines[i].size() + reply[i];
  // 10 bits a byte: a start bit, 8 data bits, a stop bit.
  f.wire_s = static_cast<double>(f.bytes) * 10.0 / 115200.0;
  std::vector<double> totals;
  for (int r = 0; r < runs; ++r) {
    double total = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      const auto start = std::chrono::steady_clock::now();
      send(lines[i]);
      if (take(reply[i], 0) != reply[i]) {
        throw Failed("the simulator's reply changed between runs");
      }
      total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    totals.push_back(total);
  }
  ::close(fd);
  f.round_trips_s = median(totals);
  return f;
}

// Prints a command's median time beside its floor; true when within 1.5 times.
bool besideFloor(const char* what, int runs, double s, const Floor& f, bool judged) {
  const double ratio = s / f.total();
  std::printf(
      "  qx-zenk-ctl %s (%d runs, median): %.3f s; floor %.3f s = %zu lines and replies, %zu "
      "bytes: "
      "%.3f s on the wire at 115200 baud + %.3f s of the simulator's round trips; ratio %.2f "
      "(%s)\n",
      what, runs, s, f.total(), f.lines, f.bytes, f.wire_s, f.round_trips_s, ratio,
      judged ? "goal <= 1.50" : "for comparison");
  std::fflush(stdout);
  return ratio <= 1.5;
}

// A simulator without a record of its lines (which it rewrites after each line).
std::unique_ptr<qx::testsupport::SimProcess> plainSim(std::vector<std::string> args) {
  return std::make_unique<qx::testsupport::SimProcess>(fs::path(), std::move(args));
}

// The lines a command sent to sim.
std::vector<std::string> linesOf(const fs::path& dir, Sim& sim,
                                 const std::vector<std::string>& args, std::string* out = nullptr) {
  const std::size_t from = sim.lines().size();
  timed(dir, args, out);
  std::vector<std::string> lines = sim.lines();
  lines.erase(lines.begin(), lines.begin() + static_cast<long>(from));
  return lines;
}

// read and apply on one receiver beside their floors, and apply on ports receivers at once
// beside one, against simulators started with sim_args; true when every goal is met.
bool figures(const fs::path& dir, const char* what, const std::vector<std::string>& sim_args,
             std::size_t ports, int runs, const Floor& read_floor, const Floor& apply_floor,
             const fs::path& file, bool judged) {
  std::printf("Against simulators %s:\n", what);
  std::vector<std::unique_ptr<qx::testsupport::SimProcess>> sims;
  for (std::size_t i = 0; i < ports; ++i) sims.push_back(plainSim(sim_args));
  // The tool's own reply timeout, not the tests' generous one; --all: apply sends only what
  // differs, and after the first run nothing would.
  const auto apply = [&](std::size_t count) {
    std::vector<std::string> args = {"apply", "--all", file.string(), "--timeout", "500"};
    for (std::size_t i = 0; i < count; ++i) args.insert(args.end(), {"--port", sims[i]->device()});
    return timed(dir, args, nullptr);
  };
  std::vector<double> read, one, all;
  for (int r = 0; r < runs; ++r) {
    read.push_back(timed(dir, {"read", "--timeout", "500", "--port", sims[0]->device()}, nullptr));
    one.push_back(apply(1));
    all.push_back(apply(ports));
  }
  const bool read_ok = besideFloor("read", runs, median(read), read_floor, judged);
  const bool apply_ok = besideFloor("apply --all", runs, median(one), apply_floor, judged);
  const double m1 = median(one), mn = median(all);
  const double ratio = mn / m1;
  std::printf(
      "  qx-zenk-ctl apply --all (%d runs, median): 1 receiver %.3f s, %zu receivers %.3f s, "
      "ratio %.2f (%s)\n",
      runs, m1, ports, mn, ratio, judged ? "goal <= 1.20" : "for comparison");
  std::fflush(stdout);
  return read_ok && apply_ok && ratio <= 1.2;
}

// One run of qx-zenk-ctl with its output dropped: exit code, wall time and peak memory.
struct Measured {
  int exit = -1;
  double s = 0;
  long peak_kib = 0;
};
Measured measured(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {QX_CTL_PATH};
  argv.insert(argv.end(), args.begin(), args.end());
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, 0);
    ::dup2(null, 1);
    ::dup2(null, 2);
    std::vector<char*> v;
    for (auto& a : argv) v.push_back(a.data());
    v.push_back(nullptr);
    ::execv(v[0], v.data());
    ::_exit(127);
  }
  int status = 0;
  rusage usage{};
  ::wait4(pid, &status, 0, &usage);
  Measured m;
  m.s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  m.exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  m.peak_kib = usage.ru_maxrss;  // KiB on Linux
  return m;
}

// Prints one flood figure; true when the goals are met: peak memory and time, and an exit code
// of the two a peer that is no receiver ends with (or success, where the reply may yet come
// after the flood).
bool floodFigure(const std::string& what, const Measured& m, double waits_s,
                 bool may_succeed = false) {
  constexpr long kPeakGoalKib = 64 * 1024;
  const bool exit_ok = (m.exit >= 3 && m.exit <= 4) || (may_succeed && m.exit == 0);
  const bool ok = m.peak_kib <= kPeakGoalKib && m.s <= waits_s + 0.5 && exit_ok;
  std::printf("  %-48s exit %d, %.3f s (goal <= %.1f s), peak %.1f MiB (goal <= 64)%s\n",
              what.c_str(), m.exit, m.s, waits_s + 0.5, static_cast<double>(m.peak_kib) / 1024.0,
              ok ? "" : "  MISSED");
  std::fflush(stdout);
  return ok;
}

// qx-zenk-ctl read against peers that are no receiver; true when every goal is met.
bool floods(const fs::path& dir) {
  using qx::testsupport::FloodPeer;
  using Mode = FloodPeer::Mode;
  std::printf("qx-zenk-ctl read --timeout 500 against peers that are no receiver:\n");
  bool ok = true;
  constexpr double kTimeout = 0.5, kSettings = 3.0;
  for (const char* scheme : {"tcp", "rfc2217"}) {
    for (Mode mode :
         {Mode::Random, Mode::Subnegotiation, Mode::EscapedFF, Mode::Options, Mode::Silent}) {
      FloodPeer peer(mode);
      const Measured m = measured({"read", "--timeout", "500", "--port", peer.url(scheme)});
      const double waits = std::string(scheme) == "tcp" ? kTimeout : kSettings + kTimeout;
      ok = floodFigure(std::string(scheme) + ":// " + FloodPeer::name(mode), m, waits) && ok;
    }
  }
  {
    // A port that answers its first query with a stream.
    FloodPeer stream(Mode::Random, true);
    const Measured m = measured({"read", "--timeout", "500", "--port", stream.url("tcp")});
    ok = floodFigure("tcp:// random bytes after the first query", m, kTimeout) && ok;
  }
  // Four ports, one of them flooding: the others read as usual, and the whole stays bounded.
  {
    Sim a(dir, "flood-a"), b(dir, "flood-b"), c(dir, "flood-c");
    FloodPeer peer(Mode::Random);
    const Measured m = measured({"read", "--timeout", "500", "--port", a.device(), "--port",
                                 b.device(), "--port", peer.url("tcp"), "--port", c.device()});
    // The receivers' reads take their own time; the bound is on memory here.
    ok = floodFigure("4 ports, one tcp:// random bytes", m, 2.0) && ok;
  }
  // The simulator's flood after the first line, on a pseudo-terminal: a receiver gone wild.
  {
    Sim wild(dir, "flood-wild", {"--flood", std::to_string(256u << 20), "--quiet"});
    const Measured m = measured({"read", "--timeout", "500", "--port", wild.device()});
    // The first query is answered; the second waits its time, or gets its reply once the flood
    // has passed.
    ok = floodFigure("pseudo-terminal, qx-zenk-sim --flood 256 MiB", m, 2 * kTimeout, true) && ok;
  }
  return ok;
}

int run(int argc, char** argv) {
  int runs = 5;
  std::size_t ports = 8;
  bool floods_only = false;
  bool tls_only = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--floods-only") floods_only = true;
    if (a == "--tls-only") tls_only = true;
    if (i + 1 >= argc) continue;
    if (a == "--runs") runs = std::max(1, std::atoi(argv[++i]));
    if (a == "--ports") ports = static_cast<std::size_t>(std::max(2, std::atoi(argv[++i])));
  }
  TempDir dir;
  if (tls_only) return tlsRead(dir.path(), std::max(runs, 5)) ? 0 : 1;
  const bool floods_ok = floods(dir.path());
  if (floods_only) return floods_ok ? 0 : 1;
  // The settings: everything a receiver holds, read from one whose settings differ from the
  // power-up values, so that every apply sends and verifies every setting. The lines of a read
  // and of an apply as the simulator received them, for their floors.
  Sim source(dir.path(), "source",
             {"--set", "Aspect=16:9", "--set", "OverscanH=12", "--set", "PictureBri=70", "--set",
              "DisplaySet=19200,7,E,2", "--set", "ProjSW=15"});
  std::string settings;
  const auto read_lines =
      linesOf(dir.path(), source, {"read", "--port", source.device()}, &settings);
  const fs::path file = dir.path() / "settings.txt";
  writeFile(file, settings);
  const auto apply_lines =
      linesOf(dir.path(), source, {"apply", "--all", file.string(), "--port", source.device()});
  // The simulator's round trips at the terminal's speed: the wire's time is counted apart.
  const auto floor_sim = plainSim({});
  const Floor read_floor = measureFloor(floor_sim->device(), read_lines, runs);
  const Floor apply_floor = measureFloor(floor_sim->device(), apply_lines, runs);

  // At the terminal's speed the simulators answer faster than a receiver could: the time is the
  // tool's and the simulators' work, on this machine's cores. At 115200 baud they take a real
  // line's time, as receivers do.
  figures(dir.path(), "at the terminal's speed", {}, ports, runs, read_floor, apply_floor, file,
          false);
  const bool line_ok = figures(dir.path(), "at 115200 baud (--baud 115200)", {"--baud", "115200"},
                               ports, runs, read_floor, apply_floor, file, true);
  // Judged as above: ser2net as the README configures it, the simulator at a line's speed. At
  // the terminal's speed a read takes about 30 ms, and the network's few milliseconds of
  // connecting (ser2net opens the device for each client) are 5 to 15 % of it.
  networkRead(dir.path(), std::max(runs, 5), false, false);
  networkRead(dir.path(), std::max(runs, 5), true, false);
  networkRead(dir.path(), std::max(runs, 5), false, true);
  const bool network_ok = networkRead(dir.path(), std::max(runs, 5), true, true);
  const bool tls_ok = tlsRead(dir.path(), std::max(runs, 5));
  return line_ok && network_ok && floods_ok && tls_ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return run(argc, argv);
  } catch (const Failed& e) {
    std::fprintf(stderr, "qx-ctl-bench: %s\n", e.what());
    return 2;
  }
}
