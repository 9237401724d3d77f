#pragma once
// Harness of the command-line tool's tests: qx-zenk-sim processes on pseudo-terminals and
// qx-zenk-ctl runs with their output captured.

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "sim_process.h"

namespace qx::ctltest {

namespace fs = std::filesystem;
using testsupport::readFile;
using testsupport::writeFile;

class TempDir : public testsupport::TempDir {
 public:
  TempDir() : testsupport::TempDir("qx-ctl") {}
};

// A qx-zenk-sim process recording what it receives in <dir>/<name>.hex.
class Sim : public testsupport::SimProcess {
 public:
  Sim(const fs::path& dir, const std::string& name, std::vector<std::string> args = {})
      : SimProcess(dir / (name + ".hex"), std::move(args)) {}
};

struct CtlRun {
  int exit = -1;
  std::string out, err;
};

// Runs qx-zenk-ctl with args; its standard output and error land in files of dir.
// stdout_to: where standard output goes instead (a device such as /dev/full).
inline CtlRun ctl(const fs::path& dir, std::vector<std::string> args, const std::string& input = {},
                  const fs::path& stdout_to = {}) {
  args.insert(args.begin(), QX_CTL_PATH);
  const fs::path err = dir / "ctl.err", in = dir / "ctl.in";
  const fs::path out = stdout_to.empty() ? dir / "ctl.out" : stdout_to;
  writeFile(in, input);
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (!std::freopen(in.c_str(), "r", stdin) || !std::freopen(out.c_str(), "w", stdout) ||
        !std::freopen(err.c_str(), "w", stderr))
      ::_exit(126);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  CtlRun r;
  int st = 0;
  ::waitpid(pid, &st, 0);
  r.exit = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  if (stdout_to.empty()) r.out = readFile(out);
  r.err = readFile(err);
  return r;
}

}  // namespace qx::ctltest
