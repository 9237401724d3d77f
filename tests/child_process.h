#pragma once
// A process a test started (a simulator, a serial server): asked to end with SIGTERM and waited
// for when the test is done with it.

#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>

namespace qx::testsupport {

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
