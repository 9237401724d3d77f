#pragma once
// Harness of the command-line tool's tests: qx-zenk-sim processes on pseudo-terminals and
// qx-zenk-ctl runs with their output captured.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace qx::ctltest {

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

class TempDir {
 public:
  TempDir() {
    char tmpl[] = "/tmp/qx-ctl-XXXXXX";
    dir_ = ::mkdtemp(tmpl);
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  const fs::path& path() const { return dir_; }

 private:
  fs::path dir_;
};

// A qx-zenk-sim process; device() is its pseudo-terminal, lines() what it received so far.
class Sim {
 public:
  Sim(const fs::path& dir, const std::string& name, std::vector<std::string> args = {})
      : record_(dir / (name + ".hex")) {
    args.insert(args.begin(), {QX_SIM_PATH, "--quiet", "--record", record_.string()});
    int out[2];
    if (::pipe(out) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(out[1], 1);
      ::close(out[0]);
      std::vector<char*> argv;
      for (auto& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    ::close(out[1]);
    char c;
    while (::read(out[0], &c, 1) == 1 && c != '\n') device_.push_back(c);
    ::close(out[0]);
  }
  ~Sim() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    int st;
    ::waitpid(pid_, &st, 0);
  }
  Sim(const Sim&) = delete;
  Sim& operator=(const Sim&) = delete;
  const std::string& device() const { return device_; }
  std::vector<std::string> lines() const {
    std::vector<std::string> out;
    std::istringstream in(readFile(record_));
    std::string hex;
    while (std::getline(in, hex)) {
      std::string line;
      for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        line.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
      out.push_back(line);
    }
    return out;
  }

 private:
  fs::path record_;
  pid_t pid_ = -1;
  std::string device_;
};

struct CtlRun {
  int exit = -1;
  std::string out, err;
};

// Runs qx-zenk-ctl with args; its standard output and error land in files of dir.
inline CtlRun ctl(const fs::path& dir, std::vector<std::string> args,
                  const std::string& input = {}) {
  args.insert(args.begin(), QX_CTL_PATH);
  const fs::path out = dir / "ctl.out", err = dir / "ctl.err", in = dir / "ctl.in";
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
  r.out = readFile(out);
  r.err = readFile(err);
  return r;
}

}  // namespace qx::ctltest
