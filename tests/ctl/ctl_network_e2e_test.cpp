// qx-zenk-ctl against a simulator behind a serial server on the loopback address: ser2net with a
// raw TCP or a Telnet (COM port control) accepter, and pyserial's server script, each bridging
// the simulator's pseudo-terminal. Skipped where the servers are not installed.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "ctl_process.h"
#include "flood_peer.h"
#include "serial_server.h"

namespace qx::ctltest {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using testsupport::FloodPeer;
using testsupport::SerialServer;
using Kind = SerialServer::Kind;

// Every test needs ser2net; pyserial's server is one more case where it is there.
#define SKIP_WITHOUT(kind) \
  if (const auto why = SerialServer::missing(kind)) GTEST_SKIP() << *why

// Whether a case of this kind can run; a note in the test's output when it cannot.
bool available(Kind kind) {
  const auto why = SerialServer::missing(kind);
  if (why) std::printf("[   NOTE   ] case left out: %s\n", why->c_str());
  return !why;
}

const char* kindName(Kind k) {
  switch (k) {
    case Kind::Ser2netRaw:
      return "ser2net tcp";
    case Kind::Ser2netRfc2217:
      return "ser2net rfc2217";
    case Kind::PyserialRfc2217:
      return "pyserial rfc2217";
  }
  return "";
}

// Settings that differ from the simulator's power-up values; the display-on command holds the
// byte FF, which Telnet must carry doubled and the server must deliver single.
std::vector<std::string> changedReceiver() {
  return {"--set", "Aspect=16:9",
          "--set", "OverscanH=12",
          "--set", "PictureBri=70",
          "--set", "Input=Hdmi2",
          "--set", "Output=4",
          "--set", "AutoOff=300",
          "--set", "DisplayOn=P\\xFF\\r",
          "--set", "DisplaySet=19200,7,E,2"};
}

// A server in front of a simulator's pseudo-terminal, in a folder of its own.
std::unique_ptr<SerialServer> serve(Kind kind, const Sim& sim, const fs::path& dir) {
  const fs::path own = dir / (std::string("server-") + std::to_string(static_cast<int>(kind)));
  fs::create_directories(own);
  return std::make_unique<SerialServer>(kind, sim.device(), own);
}

// Sleeps between looks at done, for at most 10 s; false when it never came.
template <typename Done>
bool waitFor(Done done) {
  for (int i = 0; i < 500; ++i) {
    if (done()) return true;
    ::poll(nullptr, 0, 20);
  }
  return done();
}

struct ServerCase {
  Kind kind;
  const char* trace;                       // the trace option given with the read
  std::vector<std::string> trace_has;      // lines expected on standard error
  std::vector<std::string> trace_has_not;  // and lines that must not be there
};

TEST(CtlNetwork, ReadThroughEachServerPrintsWhatThePseudoTerminalGives) {
  const std::vector<ServerCase> cases = {
      {Kind::Ser2netRaw,
       "--trace",
       {" > WP_Aspect[?]$<CR>", " < WP_Aspect[16:9]$<CR>"},
       {"telnet"}},
      {Kind::Ser2netRfc2217,
       "--trace=telnet",
       {" > WP_Aspect[?]$<CR>", "telnet > WILL COM-PORT-OPTION", "telnet > DO BINARY",
        "telnet > SET-BAUDRATE 115200", "telnet < SET-BAUDRATE 115200", "telnet > SET-PARITY NONE",
        "telnet < SET-DATASIZE 8", "telnet < SET-STOPSIZE 1"},
       {}},
      {Kind::PyserialRfc2217,
       "--trace=telnet",
       {"telnet > WILL COM-PORT-OPTION", "telnet < SET-BAUDRATE 115200",
        "telnet < SET-PARITY NONE"},
       {}},
      // Plain --trace stays as it was: the lines, no negotiation.
      {Kind::Ser2netRfc2217,
       "--trace",
       {" < WP_DisplayOn[3,P<FF><CR>]$<CR>"},
       {"telnet", "COM-PORT-OPTION"}},
  };
  SKIP_WITHOUT(Kind::Ser2netRfc2217);
  for (const ServerCase& c : cases) {
    SCOPED_TRACE(std::string(kindName(c.kind)) + " " + c.trace);
    if (!available(c.kind)) continue;
    TempDir dir;
    Sim sim(dir.path(), "sim", changedReceiver());
    const CtlRun pty = ctl(dir.path(), {"read", "--port", sim.device()});
    ASSERT_EQ(pty.exit, 0) << pty.err;
    ASSERT_THAT(pty.out, HasSubstr("\nProjector Display On = 50 FF 0D\n"));
    // pyserial's server holds the device from its start: the pseudo-terminal's read comes first.
    auto server = serve(c.kind, sim, dir.path());
    ASSERT_TRUE(server->ready()) << server->log();
    const CtlRun net = ctl(dir.path(), {"read", c.trace, "--port", server->url()});
    ASSERT_EQ(net.exit, 0) << net.err << server->log();
    EXPECT_EQ(net.out, pty.out);
    for (const std::string& line : c.trace_has) EXPECT_THAT(net.err, HasSubstr(line));
    for (const std::string& line : c.trace_has_not) EXPECT_THAT(net.err, Not(HasSubstr(line)));
  }
}

TEST(CtlNetwork, ApplyAndSetOverRfc2217AreReadBackWithTheByteFF) {
  SKIP_WITHOUT(Kind::Ser2netRfc2217);
  for (Kind kind : {Kind::Ser2netRfc2217, Kind::PyserialRfc2217}) {
    SCOPED_TRACE(kindName(kind));
    if (!available(kind)) continue;
    TempDir dir;
    Sim source(dir.path(), "source", changedReceiver());
    const CtlRun wanted = ctl(dir.path(), {"read", "--port", source.device()});
    ASSERT_EQ(wanted.exit, 0) << wanted.err;
    writeFile(dir.path() / "wanted.txt", wanted.out);

    Sim sim(dir.path(), "sim");
    auto server = serve(kind, sim, dir.path());
    ASSERT_TRUE(server->ready()) << server->log();
    // pyserial's server may take seconds to let go of one client before it takes the next
    // (longer than the negotiation may last): each client gets a server of its own there.
    const auto url = [&] {
      if (kind == Kind::PyserialRfc2217 && !sim.lines().empty()) {
        server.reset();
        server = serve(kind, sim, dir.path());
      }
      return server->url();
    };
    const CtlRun apply =
        ctl(dir.path(), {"apply", (dir.path() / "wanted.txt").string(), "-p", url()});
    EXPECT_EQ(apply.exit, 0) << apply.out << apply.err;
    const CtlRun again = ctl(dir.path(), {"read", "--port", url()});
    ASSERT_EQ(again.exit, 0) << again.err;
    EXPECT_EQ(again.out, wanted.out);

    const CtlRun set =
        ctl(dir.path(), {"set", "Projector Display Off=FF 00 FF 0D", "Aspect=Full", "-p", url()});
    EXPECT_EQ(set.exit, 0) << set.out << set.err;
    const CtlRun after = ctl(dir.path(), {"read", "--port", url()});
    EXPECT_THAT(after.out, HasSubstr("\nProjector Display Off = FF 00 FF 0D\n"));
    EXPECT_THAT(after.out, HasSubstr("\nAspect = Full\n"));

    // The receiver got each FF once: neither doubled by the client nor left doubled by the
    // server.
    const auto lines = sim.lines();
    const auto sent = [&lines](const std::string& line) {
      return std::find(lines.begin(), lines.end(), line) != lines.end();
    };
    EXPECT_TRUE(sent("WP_DisplayOn[3,P\xFF\r]$\r"));
    EXPECT_TRUE(sent(std::string("WP_DisplayOff[4,\xFF\0\xFF\r]$\r", 23)));
  }
}

// A client on the loopback address that connects and stays, saying nothing.
class Holder {
 public:
  explicit Holder(int port) : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  }
  ~Holder() { ::close(fd_); }
  Holder(const Holder&) = delete;
  Holder& operator=(const Holder&) = delete;
  bool connected() const { return connected_; }
  // Waits until the server has sent something (it took the connection and opened the device).
  bool greeted() {
    pollfd p{fd_, POLLIN, 0};
    return ::poll(&p, 1, 10000) == 1;
  }

 private:
  int fd_;
  bool connected_ = false;
};

TEST(CtlNetwork, ASecondClientIsToldThePortIsBusy) {
  SKIP_WITHOUT(Kind::Ser2netRfc2217);
  for (Kind kind : {Kind::Ser2netRaw, Kind::Ser2netRfc2217}) {
    SCOPED_TRACE(kindName(kind));
    TempDir dir;
    // The first client: a ctl read under way on a slow receiver holds the connection.
    Sim sim(dir.path(), "sim", {"--latency", "50"});
    auto server = serve(kind, sim, dir.path());
    ASSERT_TRUE(server->ready()) << server->log();
    CtlStarted first(dir.path(), {"read", "--port", server->url()}, {}, "first");
    ASSERT_TRUE(waitFor([&] { return !sim.lines().empty(); })) << server->log();
    const CtlRun second = ctl(dir.path(), {"read", "--port", server->url()});
    EXPECT_EQ(second.exit, 3) << second.err;
    EXPECT_THAT(second.err, HasSubstr("the port is busy"));
    EXPECT_THAT(second.err, HasSubstr(server->url()));
    EXPECT_EQ(first.finish().exit, 0);
  }
  // A client that is not this tool holds it just the same.
  TempDir dir;
  Sim sim(dir.path(), "sim");
  auto server = serve(Kind::Ser2netRfc2217, sim, dir.path());
  ASSERT_TRUE(server->ready()) << server->log();
  Holder holder(server->port());
  ASSERT_TRUE(holder.connected());
  ASSERT_TRUE(holder.greeted());
  const CtlRun second = ctl(dir.path(), {"info", "--port", server->url()});
  EXPECT_EQ(second.exit, 3) << second.err;
  EXPECT_THAT(second.err, HasSubstr("the port is busy"));
}

TEST(CtlNetwork, TheServerStoppingDuringAReadEndsWithExit4) {
  SKIP_WITHOUT(Kind::Ser2netRfc2217);
  for (Kind kind : {Kind::Ser2netRaw, Kind::Ser2netRfc2217, Kind::PyserialRfc2217}) {
    SCOPED_TRACE(kindName(kind));
    if (!available(kind)) continue;
    TempDir dir;
    // Slow answers, so the read is still under way when the server goes.
    Sim sim(dir.path(), "sim", {"--latency", "100"});
    auto server = serve(kind, sim, dir.path());
    ASSERT_TRUE(server->ready()) << server->log();
    CtlStarted read(dir.path(), {"read", "--port", server->url()}, {}, "read");
    ASSERT_TRUE(waitFor([&] { return sim.lines().size() >= 2; })) << server->log();
    server->stop();
    const CtlRun r = read.finish();
    EXPECT_EQ(r.exit, 4) << r.out << r.err;
    EXPECT_THAT(r.err, HasSubstr(server->url()));
  }
}

TEST(CtlNetwork, NothingListeningIsRefusedAtOnce) {
  TempDir dir;
  for (const char* scheme : {"tcp://", "rfc2217://"}) {
    const std::string url =
        scheme + std::string("127.0.0.1:") + std::to_string(testsupport::freeLoopbackPort());
    SCOPED_TRACE(url);
    // A short reply timeout: the refusal does not wait for it, nor for the connect timeout.
    const CtlRun r = ctl(dir.path(), {"read", "--port", url, "--timeout", "100"});
    EXPECT_EQ(r.exit, 3) << r.err;
    EXPECT_THAT(r.err, HasSubstr("cannot open " + url));
    EXPECT_THAT(r.err, HasSubstr("the connection was refused: nothing listens at that address"));
    EXPECT_TRUE(r.out.empty()) << r.out;
  }
}

// A mistyped port number that lands on something that is no serial server, or a server that
// misbehaves: each kind of peer ends with its exit code and a reason, over raw TCP and Telnet.
TEST(CtlNetwork, APeerThatFloodsOrSaysNothingEndsWithAReason) {
  using Mode = FloodPeer::Mode;
  const std::string flood = "the port sends data without pause (";
  struct Case {
    Mode mode;
    const char* scheme;
    int exit;
    std::string reason;
  };
  std::vector<Case> cases;
  for (const char* scheme : {"tcp", "rfc2217"})
    for (Mode mode : {Mode::Random, Mode::Subnegotiation, Mode::EscapedFF, Mode::Options})
      cases.push_back({mode, scheme, 3, flood});
  cases.push_back({Mode::Silent, "tcp", 4, "no reply to"});
  cases.push_back({Mode::Silent, "rfc2217", 3, "did not confirm the line settings"});
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.scheme) + " " + FloodPeer::name(c.mode));
    FloodPeer peer(c.mode);
    const CtlRun r =
        ctl(dir.path(), {"read", "--port", peer.url(c.scheme), "--timeout", "500", "--json"});
    EXPECT_EQ(r.exit, c.exit) << r.err;
    EXPECT_THAT(r.err, HasSubstr(c.reason));
    EXPECT_THAT(r.out, HasSubstr(c.reason)) << "in the JSON too";
  }
}

// A port that answers the first query with a stream instead of a reply: the transaction ends at
// its wait and says why.
TEST(CtlNetwork, AStreamInsteadOfAReplyEndsWithExit4AndNamesIt) {
  TempDir dir;
  FloodPeer peer(FloodPeer::Mode::Random, true);
  const CtlRun r = ctl(dir.path(), {"info", "--port", peer.url("tcp"), "--timeout", "500"});
  EXPECT_EQ(r.exit, 4) << r.err;
  EXPECT_THAT(r.err, HasSubstr("no reply to the receiver firmware query: the port sends data "
                               "without pause ("));
  EXPECT_THAT(r.err, HasSubstr(" ms): not a receiver, or the wrong port; it began \""));
}

// Four ports, one of them a wrong one that floods: it fails alone, the receivers read as usual,
// and probe lists it as no receiver.
TEST(CtlNetwork, OneFloodingPortAmongSeveralFailsAlone) {
  SKIP_WITHOUT(Kind::Ser2netRaw);
  TempDir dir;
  Sim a(dir.path(), "a", changedReceiver());
  Sim b(dir.path(), "b");
  Sim c(dir.path(), "c", changedReceiver());
  const CtlRun alone = ctl(dir.path(), {"read", "--port", a.device()});
  ASSERT_EQ(alone.exit, 0) << alone.err;
  auto server = serve(Kind::Ser2netRaw, c, dir.path());
  ASSERT_TRUE(server->ready()) << server->log();
  FloodPeer peer(FloodPeer::Mode::Random);
  writeFile(dir.path() / "ports.txt", a.device() + " a\n" + b.device() + " b\n" + peer.url("tcp") +
                                          " wrong\n" + server->url() + " c\n");
  const CtlRun r = ctl(dir.path(), {"read", "--ports", (dir.path() / "ports.txt").string()});
  EXPECT_EQ(r.exit, 3) << r.err;
  EXPECT_THAT(r.err, HasSubstr("4 ports: 3 done, 1 failed"));
  EXPECT_THAT(r.err, HasSubstr("wrong: cannot open"));
  EXPECT_THAT(r.out, HasSubstr("# Port a\n" + alone.out));
  EXPECT_THAT(r.out, HasSubstr("# Port c\n" + alone.out));
  EXPECT_THAT(r.out, HasSubstr("# Port b\n"));

  const CtlRun probe = ctl(dir.path(), {"probe", "--ports", (dir.path() / "ports.txt").string()});
  EXPECT_EQ(probe.exit, 0) << probe.err;
  EXPECT_THAT(probe.out, HasSubstr("wrong: no receiver (the port sends data without pause ("));
  EXPECT_THAT(probe.out, HasSubstr("a: receiver, firmware "));
}

// A COMn name of this process's own (tests of several processes share the build tree).
std::string comName(int offset) {
  return "COM" + std::to_string(8000 + (::getpid() % 900) * 2 + offset);
}

// A link removed when the test ends.
struct LinkFile {
  LinkFile(const std::string& target, fs::path where) : path(std::move(where)) {
    fs::remove(path);
    fs::create_symlink(target, path);
  }
  ~LinkFile() {
    std::error_code ec;
    fs::remove(path, ec);
  }
  fs::path path;
};

TEST(CtlNetwork, ComLinksToAddressesAreOpenedAndListed) {
  SKIP_WITHOUT(Kind::Ser2netRfc2217);
  TempDir dir;
  Sim sim(dir.path(), "sim", changedReceiver());
  const CtlRun pty = ctl(dir.path(), {"read", "--port", sim.device()});
  ASSERT_EQ(pty.exit, 0) << pty.err;
  auto server = serve(Kind::Ser2netRfc2217, sim, dir.path());
  ASSERT_TRUE(server->ready()) << server->log();

  // In the program directory, as the window finds it.
  const std::string com = comName(0);
  const LinkFile link(server->url(), fs::path(QX_CTL_PATH).parent_path() / com);
  const CtlRun by_com = ctl(dir.path(), {"read", "--port", com});
  EXPECT_EQ(by_com.exit, 0) << by_com.err;
  EXPECT_EQ(by_com.out, pty.out);

  // ports lists it as a network port, with its address and nothing checked.
  const CtlRun ports = ctl(dir.path(), {"ports"});
  EXPECT_EQ(ports.exit, 0) << ports.err;
  EXPECT_THAT(ports.out, HasSubstr("  " + com + "  " + link.path.string() + " -> " + server->url() +
                                   "  (network port)\n"));
  const CtlRun json = ctl(dir.path(), {"ports", "--json"});
  EXPECT_EQ(json.exit, 0) << json.err;
  EXPECT_THAT(json.out, HasSubstr("\"name\": \"" + com + "\""));
  EXPECT_THAT(json.out, HasSubstr("\"target\": \"" + server->url() + "\""));
  EXPECT_THAT(json.out, HasSubstr("\"network\": true"));

  // A link to an address that nothing serves is refused, as the address itself is.
  const std::string dead = comName(1);
  const LinkFile dead_link("rfc2217://127.0.0.1:" + std::to_string(testsupport::freeLoopbackPort()),
                           fs::path(QX_CTL_PATH).parent_path() / dead);
  const CtlRun refused = ctl(dir.path(), {"info", "--port", dead});
  EXPECT_EQ(refused.exit, 3) << refused.err;
  EXPECT_THAT(refused.err, HasSubstr("the connection was refused"));
}

TEST(CtlNetwork, AComLinkInThePerUserFolderReachesTheServer) {
  SKIP_WITHOUT(Kind::Ser2netRfc2217);
  TempDir dir;
  // An installed copy of the tool: its program directory says the state is per user, so COMn is
  // looked for in $XDG_STATE_HOME/qx-zenk-rx first.
  const fs::path program_dir = dir.path() / "program";
  fs::create_directories(program_dir);
  const fs::path program = program_dir / "qx-zenk-ctl";
  fs::copy_file(QX_CTL_PATH, program);
  writeFile(program_dir / "per-user-state", "");
  const fs::path state = dir.path() / "state";
  fs::create_directories(state / "qx-zenk-rx");
  ::setenv("XDG_STATE_HOME", state.c_str(), 1);

  Sim sim(dir.path(), "sim", {"--set", "Info=2.07"});
  auto server = serve(Kind::Ser2netRfc2217, sim, dir.path());
  ASSERT_TRUE(server->ready()) << server->log();
  const LinkFile link(server->url(), state / "qx-zenk-rx" / "COM3");
  const CtlRun info =
      CtlStarted(dir.path(), {"info", "--port", "COM3"}, {}, "ctl", program.string()).finish();
  EXPECT_EQ(info.exit, 0) << info.err;
  EXPECT_THAT(info.out, HasSubstr("Receiver firmware: 2.07\n"));
  const CtlRun ports = CtlStarted(dir.path(), {"ports"}, {}, "ctl", program.string()).finish();
  EXPECT_THAT(ports.out, HasSubstr("  COM3  " + link.path.string() + " -> " + server->url() +
                                   "  (network port)\n"));
  ::unsetenv("XDG_STATE_HOME");
}

}  // namespace
}  // namespace qx::ctltest
