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

// qx-zenk-ctl (or program, a copy of it) started with args and left running; its standard
// output and error land in files of dir named after tag, its input comes from input.
class CtlStarted {
 public:
  // stdout_to: where its standard output goes instead of the file (a device such as /dev/full).
  CtlStarted(const fs::path& dir, std::vector<std::string> args, const std::string& input = {},
             const std::string& tag = "ctl", const std::string& program = QX_CTL_PATH,
             const fs::path& stdout_to = {})
      : out_(stdout_to.empty() ? dir / (tag + ".out") : stdout_to),
        err_(dir / (tag + ".err")),
        read_out_(stdout_to.empty()) {
    args.insert(args.begin(), program);
    const fs::path in = dir / (tag + ".in");
    writeFile(in, input);
    std::fflush(nullptr);  // or the child's freopen writes what the parent had buffered
    pid_ = ::fork();
    if (pid_ == 0) {
      if (!std::freopen(in.c_str(), "r", stdin) || !std::freopen(out_.c_str(), "w", stdout) ||
          !std::freopen(err_.c_str(), "w", stderr))
        ::_exit(126);
      std::vector<char*> argv;
      for (auto& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
  }
  ~CtlStarted() {
    if (pid_ > 0) finish();
  }
  CtlStarted(const CtlStarted&) = delete;
  CtlStarted& operator=(const CtlStarted&) = delete;

  // Waits for it to end.
  CtlRun finish() {
    CtlRun r;
    int st = 0;
    if (pid_ > 0) ::waitpid(pid_, &st, 0);
    pid_ = -1;
    r.exit = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    if (read_out_) r.out = readFile(out_);
    r.err = readFile(err_);
    return r;
  }

 private:
  fs::path out_, err_;
  bool read_out_;
  pid_t pid_ = -1;
};

// Runs qx-zenk-ctl with args; its standard output and error land in files of dir.
// stdout_to: where standard output goes instead (a device such as /dev/full).
inline CtlRun ctl(const fs::path& dir, std::vector<std::string> args, const std::string& input = {},
                  const fs::path& stdout_to = {}) {
  return CtlStarted(dir, std::move(args), input, "ctl", QX_CTL_PATH, stdout_to).finish();
}

}  // namespace qx::ctltest
