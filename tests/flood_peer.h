#pragma once
// A peer on the loopback address that is no serial server: it takes connections and sends
// without pause (random bytes, a Telnet subnegotiation that never ends, escaped 0xFF bytes
// without end, options switched on and off without end), or says nothing at all. What a
// mistyped port number can land on, or a misbehaving server. It runs on threads of the test's
// own process and stops with the object.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace qx::testsupport {

class FloodPeer {
 public:
  enum class Mode {
    Random,          // random bytes
    Subnegotiation,  // IAC SB COM-PORT-OPTION, then bytes that never end it
    EscapedFF,       // IAC IAC, again and again
    Options,         // WILL, WONT, DO, DONT of a few options, again and again
    Silent,          // takes the connection, says nothing
  };

  // after_request: sends only once the client has sent something (a receiver's port that
  // answers a query with a stream), else from the connection on.
  explicit FloodPeer(Mode mode, bool after_request = false)
      : mode_(mode), after_request_(after_request), chunk_(pattern(mode)) {
    listen_ = ::socket(AF_INET, SOCK_STREAM, 0);
    const int on = 1;
    ::setsockopt(listen_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (::bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        ::listen(listen_, 16) == 0 &&
        ::getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len) == 0)
      port_ = ntohs(a.sin_port);
    acceptor_ = std::thread([this] { acceptLoop(); });
  }
  ~FloodPeer() {
    stop_ = true;
    acceptor_.join();
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto& t : senders_) t.join();
    ::close(listen_);
  }
  FloodPeer(const FloodPeer&) = delete;
  FloodPeer& operator=(const FloodPeer&) = delete;

  int port() const { return port_; }
  // "tcp://127.0.0.1:PORT", "rfc2217://127.0.0.1:PORT"
  std::string url(const std::string& scheme) const {
    return scheme + "://127.0.0.1:" + std::to_string(port_);
  }
  static const char* name(Mode mode) {
    switch (mode) {
      case Mode::Random:
        return "random bytes";
      case Mode::Subnegotiation:
        return "endless subnegotiation";
      case Mode::EscapedFF:
        return "IAC IAC without end";
      case Mode::Options:
        return "options flipped without end";
      case Mode::Silent:
        return "silent";
    }
    return "";
  }

 private:
  static constexpr std::uint8_t kIac = 255, kSb = 250, kWill = 251, kWont = 252, kDo = 253,
                                kDont = 254;

  // One chunk of what a connection is sent, over and over; the subnegotiation's opening is sent
  // once before it.
  static std::string pattern(Mode mode) {
    std::string s;
    switch (mode) {
      case Mode::Random: {
        std::mt19937 random(38);
        for (int i = 0; i < 64 * 1024; ++i) s.push_back(static_cast<char>(random() & 0xFF));
        break;
      }
      case Mode::Subnegotiation:
        for (int i = 0; i < 64 * 1024; ++i) s.push_back(static_cast<char>('A' + i % 26));
        break;
      case Mode::EscapedFF:
        s.assign(64 * 1024, static_cast<char>(kIac));
        break;
      case Mode::Options:
        while (s.size() < 60 * 1024)
          for (int option : {0, 1, 3, 24, 44})
            for (std::uint8_t verb : {kWill, kWont, kDo, kDont}) {
              s.push_back(static_cast<char>(kIac));
              s.push_back(static_cast<char>(verb));
              s.push_back(static_cast<char>(option));
            }
        break;
      case Mode::Silent:
        break;
    }
    return s;
  }

  void acceptLoop() {
    while (!stop_) {
      pollfd p{listen_, POLLIN, 0};
      if (::poll(&p, 1, 20) != 1) continue;
      const int fd = ::accept(listen_, nullptr, nullptr);
      if (fd < 0) continue;
      std::lock_guard<std::mutex> lock(mutex_);
      senders_.emplace_back([this, fd] { serve(fd); });
    }
  }

  // Waits (20 ms at a time, so that a stop is seen) until fd is ready for events; false on stop
  // or when the client has gone.
  bool ready(int fd, short events) {
    while (!stop_) {
      pollfd p{fd, events, 0};
      const int n = ::poll(&p, 1, 20);
      if (n == 1) return (p.revents & (POLLERR | POLLNVAL)) == 0;
    }
    return false;
  }

  void serve(int fd) {
    if (after_request_ || mode_ == Mode::Silent) {
      char buf[4096];
      do {
        if (!ready(fd, POLLIN)) return void(::close(fd));
      } while (::recv(fd, buf, sizeof buf, MSG_DONTWAIT) > 0 && mode_ == Mode::Silent);
      if (mode_ == Mode::Silent) return void(::close(fd));
    }
    if (mode_ == Mode::Subnegotiation) {
      const char open[] = {static_cast<char>(kIac), static_cast<char>(kSb), 44, 1};
      ::send(fd, open, sizeof open, MSG_NOSIGNAL);
    }
    // Never reads: a peer that does not take what it is answered.
    while (ready(fd, POLLOUT))
      if (::send(fd, chunk_.data(), chunk_.size(), MSG_NOSIGNAL | MSG_DONTWAIT) < 0 &&
          errno != EAGAIN && errno != EINTR)
        break;
    ::close(fd);
  }

  Mode mode_;
  bool after_request_;
  std::string chunk_;
  int listen_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread acceptor_;
  std::mutex mutex_;
  std::vector<std::thread> senders_;
};

}  // namespace qx::testsupport
