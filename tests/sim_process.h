#pragma once
// What the process-level tests share: files read and written whole, a temporary directory, and
// a qx-zenk-sim process serving on a pseudo-terminal. Needs QX_SIM_PATH, the simulator's path.

#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "child_process.h"

namespace qx::testsupport {

namespace fs = std::filesystem;

inline std::string readFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

inline void writeFile(const fs::path& p, const std::string& s) {
  std::ofstream(p, std::ios::binary | std::ios::trunc) << s;
}

// A fresh directory /tmp/<prefix>-XXXXXX, removed with everything in it.
// The lines a simulator recorded in record (its --record file: one line of hex a line), in
// order.
inline std::vector<std::string> RecordedLines(const fs::path& record) {
  std::vector<std::string> out;
  std::istringstream in(readFile(record));
  std::string hex;
  while (std::getline(in, hex)) {
    std::string line;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
      line.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    out.push_back(line);
  }
  return out;
}

class TempDir {
 public:
  explicit TempDir(const std::string& prefix) {
    std::string tmpl = "/tmp/" + prefix + "-XXXXXX";
    dir_ = ::mkdtemp(tmpl.data());
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const fs::path& path() const { return dir_; }

 private:
  fs::path dir_;
};

// A qx-zenk-sim process recording what it receives in `record` (nothing when it is empty); args
// are its further options. device() is its pseudo-terminal, lines() what it received so far.
class SimProcess {
 public:
  SimProcess(fs::path record, std::vector<std::string> args) : record_(std::move(record)) {
    if (!record_.empty()) args.insert(args.begin(), {"--record", record_.string()});
    args.insert(args.begin(), {QX_SIM_PATH, "--quiet"});
    int out[2];
    if (::pipe(out) != 0) return;
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::dup2(out[1], 1);
      ::close(out[0]);
      std::vector<char*> argv;
      for (auto& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    child_.adopt(pid);
    ::close(out[1]);
    // The simulator's first line of output is its device.
    char c;
    while (::read(out[0], &c, 1) == 1 && c != '\n') device_.push_back(c);
    ::close(out[0]);
  }
  SimProcess(const SimProcess&) = delete;
  SimProcess& operator=(const SimProcess&) = delete;

  void stop() { child_.stop(); }
  bool running() { return child_.running(); }
  const std::string& device() const { return device_; }
  // Every complete line the simulator received so far, in order.
  std::vector<std::string> lines() const { return RecordedLines(record_); }

 private:
  fs::path record_;
  ChildProcess child_;
  std::string device_;
};

}  // namespace qx::testsupport
