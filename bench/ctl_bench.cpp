// qx-ctl-bench: wall time of qx-zenk-ctl apply on one receiver and on eight at once, against
// qx-zenk-sim processes. Eight must take at most 1.2 times one. Exit status 1 when they do not.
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

using namespace qx::ctltest;

namespace {

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

double timedApply(const fs::path& dir, const fs::path& file,
                  const std::vector<std::unique_ptr<Sim>>& sims, std::size_t count) {
  // The tool's own reply timeout, not the tests' generous one.
  std::vector<std::string> args = {"apply", file.string(), "--timeout", "500"};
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
  return ratio <= 1.2 ? 0 : 1;
}
