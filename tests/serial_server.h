#pragma once
// Serial servers for the tests of network ports: Debian's ser2net and pyserial's RFC 2217
// example server, each bridging a serial device (a pseudo-terminal) to a TCP port on the
// loopback address. Started without a shell, stopped with the test.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "child_process.h"

namespace qx::testsupport {

namespace serial_server_files {
namespace fs = std::filesystem;
inline void write(const fs::path& p, const std::string& s) {
  std::ofstream(p, std::ios::binary | std::ios::trunc) << s;
}
inline std::string read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}
}  // namespace serial_server_files

// A TCP port on 127.0.0.1 that nothing listens on right now (the system picks it).
inline int freeLoopbackPort() {
  const int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  int port = 0;
  if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) == 0)
    port = ntohs(a.sin_port);
  ::close(s);
  return port;
}

// Whether something listens on the TCP port (from the kernel's table, without connecting:
// a probe connection would count as a client for the server).
inline bool listening(int port) {
  char want[8];
  std::snprintf(want, sizeof want, ":%04X", port);
  for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
    std::ifstream in(table);
    std::string line;
    std::getline(in, line);  // heading
    while (std::getline(in, line)) {
      std::istringstream f(line);
      std::string slot, local, remote, state;
      f >> slot >> local >> remote >> state;
      if (state == "0A" && local.size() > 5 && local.compare(local.size() - 5, 5, want) == 0)
        return true;
    }
  }
  return false;
}

inline std::optional<std::string> ser2netPath() {
  for (const char* p : {"/usr/sbin/ser2net", "/usr/bin/ser2net", "/usr/local/sbin/ser2net"})
    if (::access(p, X_OK) == 0) return std::string(p);
  return std::nullopt;
}

// pyserial's example server (Debian ships it, sometimes compressed) and the system Python that
// has pyserial.
inline std::optional<std::string> rfc2217ServerScript() {
  if (::access("/usr/bin/python3", X_OK) != 0) return std::nullopt;
  for (const char* p : {"/usr/share/doc/python3-serial/examples/rfc2217_server.py",
                        "/usr/share/doc/python3-serial/examples/rfc2217_server.py.gz"})
    if (::access(p, R_OK) == 0) return std::string(p);
  return std::nullopt;
}

// Runs pyserial's server script as it is, with two adjustments the tests need: its listening
// socket is bound to the loopback address instead of every address, and the modem line calls
// that a pseudo-terminal does not support (it has no modem lines) count as lines off instead of
// failing the connection.
inline const char* kRfc2217ServerLauncher = R"py(import errno, gzip, socket, sys
_bind = socket.socket.bind
def bind(self, addr):
    if isinstance(addr, tuple) and addr[0] in ('', '0.0.0.0'):
        addr = ('127.0.0.1',) + tuple(addr[1:])
    return _bind(self, addr)
socket.socket.bind = bind
import serial.serialposix
def tolerant(f, default=None):
    def g(self, *a):
        try:
            return f(self, *a)
        except OSError as e:
            if e.errno != errno.ENOTTY:
                raise
            return default
    return g
S = serial.serialposix.Serial
S._update_dtr_state = tolerant(S._update_dtr_state)
S._update_rts_state = tolerant(S._update_rts_state)
for name in ('cts', 'dsr', 'ri', 'cd'):
    setattr(S, name, property(tolerant(getattr(S, name).fget, False)))
script = sys.argv[1]
sys.argv = sys.argv[1:]
with (gzip.open if script.endswith('.gz') else open)(script, 'rb') as f:
    code = compile(f.read(), script, 'exec')
exec(code, {'__name__': '__main__', '__file__': script})
)py";

// The ssl(...) layer of a ser2net accepter, with client authentication: the server's key and
// certificate, the CA file it names, and the folder it checks a client's certificate against
// (<authdir>/<the certificate's CN>/allowed_certs/).
struct TlsAccepter {
  std::string key, cert, ca, authdir;
};

// A server process listening on 127.0.0.1:port() for the serial device given.
class SerialServer {
 public:
  enum class Kind { Ser2netRaw, Ser2netRfc2217, PyserialRfc2217 };

  // Why this kind cannot run here, or nothing when it can.
  static std::optional<std::string> missing(Kind kind) {
    if (kind == Kind::PyserialRfc2217)
      return rfc2217ServerScript() ? std::nullopt
                                   : std::optional<std::string>(
                                         "pyserial's rfc2217_server.py (python3-serial) is not "
                                         "installed");
    return ser2netPath() ? std::nullopt : std::optional<std::string>("ser2net is not installed");
  }

  // device: the serial device, which the server sets to 9600 baud (ser2net by its configuration,
  // pyserial's server by its default); dir: where its configuration and log go. no_char_delay:
  // ser2net passes each byte on at once instead of waiting a few character times for more.
  // tls (ser2net only): the accepter speaks TLS and demands a client certificate.
  // port: the TCP port to listen on (a server started again where one was); 0: a free one.
  SerialServer(Kind kind, const std::string& device, const std::filesystem::path& dir,
               bool no_char_delay = false, const std::optional<TlsAccepter>& tls = std::nullopt,
               int port = 0)
      : kind_(kind),
        tls_(tls.has_value()),
        port_(port ? port : freeLoopbackPort()),
        log_(dir / "server.log") {
    std::vector<std::string> args;
    if (kind == Kind::PyserialRfc2217) {
      const std::filesystem::path launcher = dir / "rfc2217_launcher.py";
      serial_server_files::write(launcher, kRfc2217ServerLauncher);
      args = {"/usr/bin/python3",     launcher.string(),
              *rfc2217ServerScript(), "-p",
              std::to_string(port_),  device};
    } else {
      const std::filesystem::path config = dir / "ser2net.yaml";
      const std::string ssl =
          tls ? "ssl(key=" + tls->key + ",cert=" + tls->cert + ",CA=" + tls->ca + ",clientauth),"
              : std::string();
      const std::string accepter =
          kind == Kind::Ser2netRaw ? ssl + "tcp" : "telnet(rfc2217)," + ssl + "tcp";
      std::string options;
      if (no_char_delay) options += "    chardelay: false\n";
      if (tls) options += "    authdir: " + tls->authdir + "\n";
      serial_server_files::write(
          config, "%YAML 1.1\n---\nconnection: &receiver\n  accepter: " + accepter + ",127.0.0.1," +
                      std::to_string(port_) + "\n  connector: serialdev," + device +
                      ",9600n81,local\n" + (options.empty() ? "" : "  options:\n" + options));
      args = {*ser2netPath(), "-n", "-c", config.string()};
    }
    child_.adopt(SpawnLogged(args, log_.string(), false));
    // The server gives no sign of being ready but its listening socket; look for it, sleeping
    // between looks, for at most 10 s.
    for (int i = 0; i < 500 && running() && !listening(port_); ++i) ::poll(nullptr, 0, 20);
  }
  SerialServer(const SerialServer&) = delete;
  SerialServer& operator=(const SerialServer&) = delete;

  bool ready() { return running() && listening(port_); }
  int port() const { return port_; }
  std::string url() const {
    const bool raw = kind_ == Kind::Ser2netRaw;
    return std::string(raw ? "tcp" : "rfc2217") + (tls_ ? "+tls" : "") +
           "://127.0.0.1:" + std::to_string(port_);
  }
  std::string log() const { return serial_server_files::read(log_); }

  void stop() { child_.stop(); }
  bool running() { return child_.running(); }

 private:
  Kind kind_;
  bool tls_;
  int port_;
  std::filesystem::path log_;
  ChildProcess child_;
};

}  // namespace qx::testsupport
