// qx-ctl-bench: wall time of qx-zenk-ctl apply on one receiver and on eight at once, against
// qx-zenk-sim processes. Eight must take at most 1.2 times one. Then, where ser2net is
// installed, read over rfc2217:// through ser2net beside read over the pseudo-terminal of the
// same simulator: the network must take at most 1.1 times the pseudo-terminal. Exit status 1
// when either goal is missed.
//
//   qx-ctl-bench [--runs N] [--ports N]

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "ctl/ctl_process.h"
#include "serial_server.h"

using namespace qx::ctltest;

namespace {

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

double timed(const fs::path& dir, const std::vector<std::string>& args, std::string* out) {
  const auto start = std::chrono::steady_clock::now();
  const CtlRun r = ctl(dir, args);
  const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (r.exit != 0) {
    std::fprintf(stderr, "%s failed (%d):\n%s%s", args.front().c_str(), r.exit, r.out.c_str(),
                 r.err.c_str());
    std::exit(2);
  }
  if (out) *out = r.out;
  return s;
}

// read over rfc2217:// through ser2net and over the pseudo-terminal, in turns; true when the
// network's median is within 1.1 times the pseudo-terminal's (or ser2net is not there).
// no_char_delay: ser2net with "chardelay: false", which passes each byte on at once.
bool networkRead(const fs::path& dir, int runs, bool no_char_delay) {
  using qx::testsupport::SerialServer;
  if (const auto why = SerialServer::missing(SerialServer::Kind::Ser2netRfc2217)) {
    std::printf("read over rfc2217:// left out: %s\n", why->c_str());
    return true;
  }
  Sim sim(dir, no_char_delay ? "net-nodelay" : "net",
          {"--set", "Aspect=16:9", "--set", "DisplayOn=P\\xFF\\r"});
  const fs::path server_dir = dir / (no_char_delay ? "ser2net-nodelay" : "ser2net");
  fs::create_directories(server_dir);
  SerialServer server(SerialServer::Kind::Ser2netRfc2217, sim.device(), server_dir, no_char_delay);
  if (!server.ready()) {
    std::fprintf(stderr, "ser2net did not start:\n%s", server.log().c_str());
    std::exit(2);
  }
  std::vector<double> pty, net;
  std::string pty_out, net_out;
  for (int r = 0; r < runs; ++r) {
    pty.push_back(timed(dir, {"read", "--timeout", "500", "--port", sim.device()}, &pty_out));
    net.push_back(timed(dir, {"read", "--timeout", "500", "--port", server.url()}, &net_out));
    if (net_out != pty_out) {
      std::fprintf(stderr, "read over the network differs from read over the pseudo-terminal\n");
      std::exit(2);
    }
  }
  const double mp = median(pty), mn = median(net);
  const double ratio = mn / mp;
  std::printf(
      "qx-zenk-ctl read (%d runs, median): pseudo-terminal %.3f s, rfc2217:// through ser2net%s "
      "%.3f s, ratio %.2f (goal <= 1.10)\n",
      runs, mp, no_char_delay ? " (chardelay: false)" : "", mn, ratio);
  std::fflush(stdout);
  return ratio <= 1.1;
}

double timedApply(const fs::path& dir, const fs::path& file,
                  const std::vector<std::unique_ptr<Sim>>& sims, std::size_t count) {
  // The tool's own reply timeout, not the tests' generous one; --all: apply sends only what
  // differs, and after the first run nothing would.
  std::vector<std::string> args = {"apply", "--all", file.string(), "--timeout", "500"};
  for (std::size_t i = 0; i < count; ++i) args.insert(args.end(), {"--port", sims[i]->device()});
  const auto start = std::chrono::steady_clock::now();
  const CtlRun r = ctl(dir, args);
  const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (r.exit != 0) {
    std::fprintf(stderr, "apply failed (%d):\n%s%s", r.exit, r.out.c_str(), r.err.c_str());
    std::exit(2);
  }
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 3;
  std::size_t ports = 8;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string a = argv[i];
    if (a == "--runs") runs = std::max(1, std::atoi(argv[i + 1]));
    if (a == "--ports") ports = static_cast<std::size_t>(std::max(2, std::atoi(argv[i + 1])));
  }
  TempDir dir;
  // The settings: everything a receiver holds, read from one whose settings differ from the
  // power-up values, so that every apply sends and verifies every setting.
  Sim source(dir.path(), "source",
             {"--set", "Aspect=16:9", "--set", "OverscanH=12", "--set", "PictureBri=70", "--set",
              "DisplaySet=19200,7,E,2", "--set", "ProjSW=15"});
  const CtlRun read = ctl(dir.path(), {"read", "--port", source.device()});
  if (read.exit != 0) {
    std::fprintf(stderr, "read failed: %s", read.err.c_str());
    return 2;
  }
  const fs::path file = dir.path() / "settings.txt";
  writeFile(file, read.out);

  std::vector<std::unique_ptr<Sim>> sims;
  for (std::size_t i = 0; i < ports; ++i)
    sims.push_back(std::make_unique<Sim>(dir.path(), "sim" + std::to_string(i)));
  std::vector<double> one, all;
  for (int r = 0; r < runs; ++r) {
    one.push_back(timedApply(dir.path(), file, sims, 1));
    all.push_back(timedApply(dir.path(), file, sims, ports));
  }
  const double m1 = median(one), mn = median(all);
  const double ratio = mn / m1;
  std::printf(
      "qx-zenk-ctl apply (%d runs, median): 1 receiver %.2f s, %zu receivers %.2f s, "
      "ratio %.2f (goal <= 1.20)\n",
      runs, m1, ports, mn, ratio);
  std::fflush(stdout);
  const bool network_ok = networkRead(dir.path(), std::max(runs, 5), false);
  const bool tuned_ok = networkRead(dir.path(), std::max(runs, 5), true);
  // The goal is the server as configured by default; the tuned figure is for comparison.
  (void)tuned_ok;
  return ratio <= 1.2 && network_ok ? 0 : 1;
}
