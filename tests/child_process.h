#pragma once
// A process a test started (a simulator, a serial server): asked to end with SIGTERM and waited
// for when the test is done with it.

#include <fcntl.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace qx::testsupport {

// Starts args[0] with the argument list args (no shell), its standard input from /dev/null and
// its standard output and error to the file log (appended to, or emptied first). The child's
// pid; -1 when fork failed.
inline pid_t SpawnLogged(std::vector<std::string> args, const std::string& log, bool append) {
  const pid_t pid = ::fork();
  if (pid != 0) return pid;
  const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | (append ? O_APPEND : O_TRUNC), 0600);
  const int null = ::open("/dev/null", O_RDONLY);
  ::dup2(null, 0);
  ::dup2(fd, 1);
  ::dup2(fd, 2);
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  ::execv(argv[0], argv.data());
  ::_exit(127);
}

class ChildProcess {
 public:
  ChildProcess() = default;
  ~ChildProcess() { stop(); }
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // The child fork() made (none when fork failed).
  void adopt(pid_t pid) { pid_ = pid; }
  void stop() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    int st;
    ::waitpid(pid_, &st, 0);
    pid_ = 0;
  }
  // False once it has ended (it is reaped then).
  bool running() {
    if (pid_ <= 0) return false;
    int st;
    if (::waitpid(pid_, &st, WNOHANG) == pid_) {
      pid_ = 0;
      return false;
    }
    return true;
  }

 private:
  pid_t pid_ = -1;
};

}  // namespace qx::testsupport
