#pragma once
// Start-up work taken off the event thread. Started first thing in main, it runs while the
// application object connects to the display, the longest step of start-up:
//  - fontconfig loads its configuration and font caches, which the window's first font question
//    would otherwise do (reading the configuration takes several milliseconds);
//  - the session bus connection is made (a socket, the bus's authentication and greeting), which
//    Qt's screen-reader support would otherwise make on the event thread at the window's first
//    accessibility question, which the first control asks.
// fontconfig keeps one configuration and Qt one session bus connection per process, each set up
// once also when several threads ask, so the window later finds both ready.

#include <thread>

namespace qx {

class StartupPreload {
 public:
  // On the thread that runs main, before the application object exists.
  StartupPreload();
  ~StartupPreload();
  StartupPreload(const StartupPreload&) = delete;
  StartupPreload& operator=(const StartupPreload&) = delete;

  // Returns when both are done; the caller sleeps in join, nothing spins.
  void wait();

 private:
  std::thread thread_;
};

}  // namespace qx
