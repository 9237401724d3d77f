// qx-zenk-ctl over tcp+tls:// and rfc2217+tls:// to ser2net accepters with ssl(...,clientauth)
// in front of a simulator, with a CA, server and client certificates made by openssl in the
// test's folder. Every failure of the handshake comes from a real one with ser2net. Skipped
// where ser2net or openssl is missing.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "ctl_process.h"
#include "serial_server.h"
#include "test_pki.h"

namespace qx::ctltest {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using testsupport::SerialServer;
using testsupport::TestPki;
using testsupport::TlsAccepter;
using Kind = SerialServer::Kind;

// Each missing() gives back an optional reason, and the test is skipped with that text only when
// one is set. The second statement has no semicolon of its own, so the caller's semicolon ends it.
#define SKIP_WITHOUT_TLS_PEERS()                                                          \
  if (const auto why = SerialServer::missing(Kind::Ser2netRfc2217)) GTEST_SKIP() << *why; \
  if (const auto why = TestPki::missing()) GTEST_SKIP() << *why

// Settings that differ from the simulator's power-up values; the display-on command holds FF.
std::vector<std::string> changedReceiver() {
  // The display-on value is passed as escaped text with a literal backslash sequence. The read
  // test below expects it back as the bytes 50 FF 0D.
  return {"--set", "Aspect=16:9",         "--set", "OverscanH=12", "--set", "PictureBri=70",
          "--set", "DisplayOn=P\\xFF\\r", "--set", "Input=Hdmi2",  "--set", "AutoOff=300"};
}

// A CA, the installer's certificate from it, server certificates (good, from an unknown CA, for
// another name, expired), a stranger's client certificate from another CA, and the default
// files in <dir>/config/qx-zenk-rx/tls, which XDG_CONFIG_HOME points at.
class TlsWorld {
 public:
  // The PKI lives in <dir>/pki, which is also where the "@x" file arguments and
  // installer-locked.key are found later.
  explicit TlsWorld(const fs::path& dir) : dir_(dir), pki_(dir / "pki") {
    // Every step is joined with &&, so the first step that fails stops the rest and leaves ok_
    // false. The constructor still goes on, and callers must check ok() before using the world.
    ok_ = pki_.ca("ca") && pki_.ca("other") &&
          pki_.issue("server", "ca", "serial-server", "IP:127.0.0.1,DNS:localhost") &&
          pki_.issue("unknown", "other", "serial-server", "IP:127.0.0.1") &&
          pki_.issue("elsewhere", "ca", "serial-server", "DNS:elsewhere.example") &&
          pki_.issue("expired", "ca", "serial-server", "IP:127.0.0.1", false, true) &&
          pki_.issue("installer", "ca", "installer", "", true) &&
          pki_.issue("stranger", "other", "installer", "", true) && pki_.lock("installer");
    // This folder is handed to each accepter as the last TlsAccepter field, next to the CA that
    // checks the client certificate.
    authdir_ = pki_.allow("installer", {"ca"});
    // These are the files the tool falls back on when no --tls-* option is given, found under
    // XDG_CONFIG_HOME set below.
    const fs::path tls = config() / "qx-zenk-rx" / "tls";
    fs::create_directories(tls);
    // copy_file with default options fails if the target exists, so one TlsWorld is built per
    // temporary directory.
    fs::copy_file(pki_.pem("ca"), tls / "ca.pem");
    fs::copy_file(pki_.pem("installer"), tls / "client.pem");
    fs::copy_file(pki_.key("installer"), tls / "client.key");
    ::chmod((tls / "client.key").c_str(), 0600);
    ::setenv("XDG_CONFIG_HOME", config().c_str(), 1);
  }
  // Unsetting the variable keeps later tests in the same process from picking up a config folder
  // that the TempDir has already removed.
  ~TlsWorld() { ::unsetenv("XDG_CONFIG_HOME"); }
  TlsWorld(const TlsWorld&) = delete;
  TlsWorld& operator=(const TlsWorld&) = delete;

  bool ok() const { return ok_; }
  fs::path config() const { return dir_ / "config"; }
  const TestPki& pki() const { return pki_; }

  // A ser2net accepter with the server certificate named, demanding a client certificate.
  std::unique_ptr<SerialServer> serve(Kind kind, const Sim& sim, const std::string& server_cert) {
    // Each accepter gets a numbered folder of its own (server-1, server-2, and so on), so several
    // can run at once from one world.
    const fs::path own = dir_ / ("server-" + std::to_string(++servers_));
    fs::create_directories(own);
    // The fields are, in order: the server key, the server certificate, the CA that signed the
    // clients, and the allowed-client folder.
    const TlsAccepter tls{pki_.key(server_cert).string(), pki_.pem(server_cert).string(),
                          pki_.pem("ca").string(), authdir_.string()};
    return std::make_unique<SerialServer>(kind, sim.device(), own, false, tls);
  }

 private:
  fs::path dir_;
  TestPki pki_;
  fs::path authdir_;
  bool ok_ = false;
  int servers_ = 0;
};

// Any kind other than Ser2netRaw is labelled rfc2217+tls; only these two kinds are passed here.
const char* kindName(Kind k) { return k == Kind::Ser2netRaw ? "tcp+tls" : "rfc2217+tls"; }

// Every command the receiver gets starts with "WP_", so a line without it does not count as
// something sent to the receiver.
bool anyReceiverLine(const Sim& sim) {
  const auto lines = sim.lines();
  return std::any_of(lines.begin(), lines.end(),
                     [](const std::string& l) { return l.find("WP_") != std::string::npos; });
}

TEST(CtlTls, ReadApplyAndSetOverBothKindsWithTheDefaultFiles) {
  SKIP_WITHOUT_TLS_PEERS();
  for (Kind kind : {Kind::Ser2netRaw, Kind::Ser2netRfc2217}) {
    SCOPED_TRACE(kindName(kind));
    TempDir dir;
    TlsWorld world(dir.path());
    // If the PKI could not be made, openssl's log is printed to show why.
    ASSERT_TRUE(world.ok()) << readFile(dir.path() / "pki" / "openssl.log");
    Sim source(dir.path(), "source", changedReceiver());
    // A direct read over the pseudo-terminal gives the reference text. Every TLS read must print
    // the same text, and it becomes the file that apply takes.
    const CtlRun wanted = ctl(dir.path(), {"read", "--port", source.device()});
    ASSERT_EQ(wanted.exit, 0) << wanted.err;
    writeFile(dir.path() / "wanted.txt", wanted.out);

    // A read over TLS prints what the pseudo-terminal gives; --trace tells the session once.
    auto first = world.serve(kind, source, "server");
    ASSERT_TRUE(first->ready()) << first->log();
    // --trace writes its session details to standard error, so the output still matches the direct
    // read.
    const CtlRun read = ctl(dir.path(), {"read", "--trace", "--port", first->url()});
    ASSERT_EQ(read.exit, 0) << read.err << first->log();
    EXPECT_EQ(read.out, wanted.out);
    EXPECT_THAT(read.out, HasSubstr("\nProjector Display On = 50 FF 0D\n"));
    // The traced session names the negotiated protocol and the server certificate's subject and
    // issuer.
    EXPECT_THAT(read.err, HasSubstr(" tls TLS 1.3, "));
    EXPECT_THAT(read.err, HasSubstr("server CN=serial-server, issued by CN=ca"));

    // apply and set on a receiver at its power-up values, read back the same way.
    Sim sim(dir.path(), "sim");
    auto server = world.serve(kind, sim, "server");
    ASSERT_TRUE(server->ready()) << server->log();
    // The fresh simulator starts at its power-up values, so apply has to send every setting that
    // changed for the read-back to match.
    const CtlRun apply =
        ctl(dir.path(), {"apply", (dir.path() / "wanted.txt").string(), "-p", server->url()});
    EXPECT_EQ(apply.exit, 0) << apply.out << apply.err;
    const CtlRun again = ctl(dir.path(), {"read", "--port", server->url()});
    EXPECT_EQ(again.out, wanted.out);
    const CtlRun set =
        ctl(dir.path(), {"set", "Projector Display Off=FF 00 FF 0D", "-p", server->url()});
    EXPECT_EQ(set.exit, 0) << set.out << set.err;
    const auto lines = sim.lines();
    // The string is built with an explicit length of 23 because it holds a NUL. "FF 00 FF 0D" is
    // four bytes, so the count is 4, followed by those bytes and the terminator "]$" plus CR.
    EXPECT_NE(
        std::find(lines.begin(), lines.end(), std::string("WP_DisplayOff[4,\xFF\0\xFF\r]$\r", 23)),
        lines.end());
  }
}

// Several +tls ports at once, each on a thread of its own: the library loads once, every
// handshake stands on its own, and the one server that is not trusted fails alone with its
// own reason.
TEST(CtlTls, SeveralPortsAtOnceEachStandOnTheirOwn) {
  SKIP_WITHOUT_TLS_PEERS();
  TempDir dir;
  TlsWorld world(dir.path());
  ASSERT_TRUE(world.ok());
  Sim a(dir.path(), "a", changedReceiver());
  Sim b(dir.path(), "b", changedReceiver());
  Sim c(dir.path(), "c", changedReceiver());
  Sim d(dir.path(), "d", changedReceiver());
  // A direct read of a gives the text that every trusted port must print under its own heading.
  const CtlRun alone = ctl(dir.path(), {"read", "--port", a.device()});
  ASSERT_EQ(alone.exit, 0) << alone.err;
  auto sa = world.serve(Kind::Ser2netRfc2217, a, "server");
  auto sb = world.serve(Kind::Ser2netRaw, b, "server");
  // Only c is served with a certificate from the "other" CA. It is the one port expected to fail,
  // and its error names that issuer.
  auto sc = world.serve(Kind::Ser2netRfc2217, c, "unknown");
  auto sd = world.serve(Kind::Ser2netRfc2217, d, "server");
  for (auto* s : {sa.get(), sb.get(), sc.get(), sd.get()}) ASSERT_TRUE(s->ready()) << s->log();
  // Each line of the ports file holds an address followed by the label used in the "# Port"
  // headings.
  writeFile(dir.path() / "ports.txt",
            sa->url() + " a\n" + sb->url() + " b\n" + sc->url() + " c\n" + sd->url() + " d\n");
  const CtlRun r = ctl(dir.path(), {"read", "--ports", (dir.path() / "ports.txt").string()});
  // One failed port makes the whole run exit 3, while the other three still print their results.
  EXPECT_EQ(r.exit, 3) << r.err;
  EXPECT_THAT(r.err, HasSubstr("4 ports: 3 done, 1 failed"));
  EXPECT_THAT(r.err, HasSubstr("the server's certificate is not trusted"));
  EXPECT_THAT(r.err, HasSubstr("Issued by: CN=other"));
  for (const char* port : {"a", "b", "d"})
    EXPECT_THAT(r.out, HasSubstr(std::string("# Port ") + port + "\n" + alone.out));
  // The untrusted server's receiver never got a command, which shows that the failure happened
  // before anything was sent.
  EXPECT_FALSE(anyReceiverLine(c));
}

struct FailureCase {
  const char* name;
  const char* server_cert;         // the ser2net accepter's certificate
  // The stranger key is signed by "other", so sending it tests the server's refusal. Pairing
  // installer.pem with stranger.key tests a mismatched key.
  std::vector<std::string> args;   // further options; "@x" stands for a file of the test PKI
  bool no_default_client = false;  // the default folder holds ca.pem alone
  std::vector<std::string> says;   // in the error on standard error and in --json
};

// Every case runs for both kinds against one world, so the default client files have to be put
// back between cases.
TEST(CtlTls, EachHandshakeFailureSaysWhichItWasAndSendsNothing) {
  SKIP_WITHOUT_TLS_PEERS();
  const std::vector<FailureCase> cases = {
      {"no client certificate configured",
       "server",
       {},
       true,
       {"the server demands a client certificate and none is configured",
        "/config/qx-zenk-rx/tls/client.pem"}},
      {"client certificate from another CA",
       "server",
       {"--tls-cert", "@stranger.pem", "--tls-key", "@stranger.key"},
       false,
       {"the server refused the client certificate sent",
        "Sent: CN=installer, issued by CN=other"}},
      {"server certificate from an unknown CA",
       "unknown",
       {},
       false,
       {"the server's certificate is not trusted", "Issued by: CN=other",
        "Server certificate: CN=serial-server"}},
      {"server certificate for another name",
       "elsewhere",
       {},
       false,
       {"not made out for the address used", "Names it holds: DNS:elsewhere.example",
        "Address used: 127.0.0.1"}},
      {"server certificate expired",
       "expired",
       {},
       false,
       {"expired or not yet valid", "Valid from"}},
      {"a key that does not belong to the certificate",
       "server",
       {"--tls-cert", "@installer.pem", "--tls-key", "@stranger.key"},
       false,
       {"a TLS certificate or key file cannot be used"}},
      {"the CA given by option does not sign the server",
       "server",
       {"--tls-ca", "@other.pem"},
       false,
       {"the server's certificate is not trusted", "Trusted CA: "}},
  };
  TempDir dir;
  TlsWorld world(dir.path());
  ASSERT_TRUE(world.ok());
  const fs::path defaults = world.config() / "qx-zenk-rx" / "tls";
  for (Kind kind : {Kind::Ser2netRaw, Kind::Ser2netRfc2217}) {
    for (const FailureCase& c : cases) {
      SCOPED_TRACE(std::string(kindName(kind)) + ": " + c.name);
      // The default client files, or none.
      for (const char* f : {"client.pem", "client.key"}) {
        // When a case needs no default client, the two files are moved out to dir. The next case
        // moves them back, but only if they are actually there, because most cases find them
        // already in place.
        if (c.no_default_client)
          fs::rename(defaults / f, dir.path() / f);
        else if (fs::exists(dir.path() / f))
          fs::rename(dir.path() / f, defaults / f);
      }
      // The name holds the kind's number and the case name, so each run records to its own .hex
      // file and never reads a previous run's lines.
      Sim sim(dir.path(), "sim-" + std::to_string(static_cast<int>(kind)) + "-" + c.name);
      auto server = world.serve(kind, sim, c.server_cert);
      ASSERT_TRUE(server->ready()) << server->log();
      // --json makes every expected phrase also appear on standard output. That lets each one be
      // checked in both streams, together with the "exit" field.
      std::vector<std::string> args = {"info", "--json", "--port", server->url()};
      for (const std::string& a : c.args)
        args.push_back(a[0] == '@' ? (dir.path() / "pki" / a.substr(1)).string() : a);
      const CtlRun r = ctl(dir.path(), args);
      EXPECT_EQ(r.exit, 3) << r.err;
      EXPECT_THAT(r.err, HasSubstr("Nothing was sent to the receiver."));
      for (const std::string& s : c.says) {
        EXPECT_THAT(r.err, HasSubstr(s));
        EXPECT_THAT(r.out, HasSubstr(s));
      }
      EXPECT_THAT(r.out, HasSubstr("\"exit\": 3"));
      // gtest only evaluates the streamed message when the expectation fails, and then lines() is
      // not empty, so front() is only called when there is a line to show.
      EXPECT_TRUE(sim.lines().empty()) << sim.lines().front();
    }
  }
}

TEST(CtlTls, AClearServerBehindATlsAddressIsNamedAndReceivesNoLine) {
  SKIP_WITHOUT_TLS_PEERS();
  TempDir dir;
  TlsWorld world(dir.path());
  ASSERT_TRUE(world.ok());
  struct Case {
    Kind kind;
    const char* says;
  };
  // A Telnet port answers the handshake in Telnet; a raw port passes it on and waits.
  for (const Case& c : {Case{Kind::Ser2netRfc2217, "the server does not speak TLS"},
                        Case{Kind::Ser2netRaw, "the TLS handshake timed out"}}) {
    SCOPED_TRACE(c.says);
    // This accepter has no TLS, so the "+tls" address added below reaches a server that speaks in
    // the clear.
    Sim sim(dir.path(), "sim-" + std::to_string(static_cast<int>(c.kind)));
    const fs::path own = dir.path() / ("clear-" + std::to_string(static_cast<int>(c.kind)));
    fs::create_directories(own);
    SerialServer server(c.kind, sim.device(), own);
    ASSERT_TRUE(server.ready()) << server.log();
    std::string url = server.url();
    url.insert(url.find("://"), "+tls");
    const CtlRun r = ctl(dir.path(), {"read", "--port", url});
    EXPECT_EQ(r.exit, 3) << r.err;
    EXPECT_THAT(r.err, HasSubstr(c.says));
    // The failure must leave standard output empty, so no partial settings text is printed.
    EXPECT_TRUE(r.out.empty()) << r.out;
    EXPECT_FALSE(anyReceiverLine(sim));
  }
}

// A port that answers the first query and then streams, behind TLS: the decrypted stream is
// counted like a clear one, and the wait ends and names it.
TEST(CtlTls, AStreamBehindTlsEndsTheWaitAndNamesIt) {
  SKIP_WITHOUT_TLS_PEERS();
  TempDir dir;
  TlsWorld world(dir.path());
  ASSERT_TRUE(world.ok());
  // The --flood argument makes the simulator answer the first query and then keep sending. 16 <<
  // 20 is 16777216.
  Sim sim(dir.path(), "sim", {"--flood", std::to_string(16 << 20)});
  auto server = world.serve(Kind::Ser2netRfc2217, sim, "server");
  ASSERT_TRUE(server->ready()) << server->log();
  // Exit 4 tells this no-reply failure apart from the connection and handshake failures, which
  // exit 3.
  const CtlRun r = ctl(dir.path(), {"info", "--timeout", "500", "--port", server->url()});
  EXPECT_EQ(r.exit, 4) << r.err;
  EXPECT_THAT(r.err, HasSubstr("no reply to the transmitter firmware query: the port sends data "
                               "without pause ("));
}

TEST(CtlTls, UnsafeOrLockedKeysAreRefusedBeforeConnecting) {
  SKIP_WITHOUT_TLS_PEERS();
  TempDir dir;
  TlsWorld world(dir.path());
  ASSERT_TRUE(world.ok());
  // Nothing listens at the address: a refusal there would show that a connection was tried.
  const std::string url =
      "rfc2217+tls://127.0.0.1:" + std::to_string(testsupport::freeLoopbackPort());
  // This is the default client key the tool finds through XDG_CONFIG_HOME. Its mode is opened to
  // 0644 below and set back to 0600 afterwards.
  const fs::path key = world.config() / "qx-zenk-rx" / "tls" / "client.key";
  ::chmod(key.c_str(), 0644);
  const CtlRun open_key = ctl(dir.path(), {"info", "--port", url});
  EXPECT_EQ(open_key.exit, 3);
  EXPECT_THAT(open_key.err, HasSubstr("is open to others than its owner (mode 0644)"));
  EXPECT_THAT(open_key.err, HasSubstr("chmod 600 " + key.string()));
  // No "refused" in the error means the key check stopped the run before any connection was tried.
  EXPECT_THAT(open_key.err, Not(HasSubstr("refused")));
  ::chmod(key.c_str(), 0600);

  const CtlRun locked = ctl(dir.path(), {"info", "--port", url, "--tls-key",
                                         (dir.path() / "pki" / "installer-locked.key").string()});
  EXPECT_EQ(locked.exit, 3);
  EXPECT_THAT(locked.err, HasSubstr("is protected by a passphrase"));

  const CtlRun missing =
      ctl(dir.path(), {"info", "--port", url, "--tls-ca", "/nonexistent/ca.pem"});
  EXPECT_EQ(missing.exit, 3);
  EXPECT_THAT(missing.err, HasSubstr("/nonexistent/ca.pem"));
}

TEST(CtlTls, PortsShowsTheFilesAComLinkToATlsAddressWouldUse) {
  SKIP_WITHOUT_TLS_PEERS();
  TempDir dir;
  TlsWorld world(dir.path());
  ASSERT_TRUE(world.ok());
  // Adding the process id, taken modulo 400, to 8500 gives a name from COM8500 to COM8899, so runs
  // side by side rarely share a link.
  const std::string com = "COM" + std::to_string(8500 + (::getpid() % 400));
  // The link sits beside the qx-zenk-ctl program, in the program folder that COM names are looked
  // up in.
  const fs::path link = fs::path(QX_CTL_PATH).parent_path() / com;
  fs::remove(link);
  fs::create_symlink("rfc2217+tls://127.0.0.1:4001", link);
  const fs::path tls = world.config() / "qx-zenk-rx" / "tls";
  // With client.pem removed and the key at 0640, the listing has to report both the missing file
  // and the refused key.
  fs::remove(tls / "client.pem");
  ::chmod((tls / "client.key").c_str(), 0640);
  const CtlRun text = ctl(dir.path(), {"ports"});
  const CtlRun given = ctl(dir.path(), {"ports", "--json", "--tls-cert",
                                        (dir.path() / "pki" / "installer.pem").string()});
  // The link is removed before the checks run, so a failed expectation does not leave it behind
  // beside the program.
  fs::remove(link);
  EXPECT_EQ(text.exit, 0) << text.err;
  EXPECT_THAT(text.out, HasSubstr("      tls ca    " + (tls / "ca.pem").string() +
                                  "  (readable: servers must be signed by this CA)\n"));
  EXPECT_THAT(text.out, HasSubstr("      tls cert  " + (tls / "client.pem").string() +
                                  "  (missing, but the key is there"));
  EXPECT_THAT(text.out, HasSubstr("(refused: the client key " + (tls / "client.key").string() +
                                  " is open to others than its owner (mode 0640)"));
  EXPECT_THAT(given.out, HasSubstr("\"given\": true"));
  EXPECT_THAT(given.out, HasSubstr("installer.pem"));
}

}  // namespace
}  // namespace qx::ctltest
