// The window with its receiver behind a serial server: COM1 is a symbolic link to the
// rfc2217:// address of ser2net, which bridges the simulator's pseudo-terminal; or to the
// rfc2217+tls:// address of a ser2net accepter that demands a client certificate, with the
// certificates (made by openssl in the test's folder) in the default files.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <functional>
#include <memory>

#include "e2e/e2e_support.h"
#include "flood_peer.h"
#include "receiver_read_queries.h"
#include "serial_server.h"
#include "shell/state_file.h"
#include "test_pki.h"

namespace qx::e2e {
namespace {

using testsupport::SerialServer;
using V = std::vector<std::string>;

// The simulator on a pseudo-terminal, ser2net in front of it, COM1 linked to the server's
// address, and a state file that starts the tool on the receiver page. With tls, the accepter
// speaks TLS and demands a client certificate; the window finds CA, certificate and key in
// $XDG_CONFIG_HOME/qx-zenk-rx/tls.
struct ReceiverOnTheNetwork {
  explicit ReceiverOnTheNetwork(std::vector<std::string> sim_args, bool tls = false)
      : sim(dir.path() / "rx.hex", std::move(sim_args)) {
    std::optional<testsupport::TlsAccepter> accepter;
    if (tls) {
      testsupport::TestPki pki(dir.path() / "pki");
      pki_made = pki.ca("ca") && pki.issue("server", "ca", "serial-server", "IP:127.0.0.1") &&
                 pki.issue("installer", "ca", "installer", "", true);
      accepter =
          testsupport::TlsAccepter{pki.key("server").string(), pki.pem("server").string(),
                                   pki.pem("ca").string(), pki.allow("installer", {"ca"}).string()};
      const fs::path files = dir.path() / "config" / "qx-zenk-rx" / "tls";
      fs::create_directories(files);
      fs::copy_file(pki.pem("ca"), files / "ca.pem");
      fs::copy_file(pki.pem("installer"), files / "client.pem");
      fs::copy_file(pki.key("installer"), files / "client.key");
      ::setenv("XDG_CONFIG_HOME", (dir.path() / "config").c_str(), 1);
    }
    server = std::make_unique<SerialServer>(SerialServer::Kind::Ser2netRfc2217, sim.device(),
                                            dir.path(), false, accepter);
    fs::create_symlink(server->url(), dir.path() / "COM1");
    writeFile(dir.path() / kStateFileName, "1\r\n0\r\n0\r\n\"\"\r\n1\r\n");
  }
  ~ReceiverOnTheNetwork() { ::unsetenv("XDG_CONFIG_HOME"); }
  ReceiverOnTheNetwork(const ReceiverOnTheNetwork&) = delete;
  ReceiverOnTheNetwork& operator=(const ReceiverOnTheNetwork&) = delete;
  ProgramDir dir;
  testsupport::SimProcess sim;
  std::unique_ptr<SerialServer> server;
  bool pki_made = true;
};

// Why the case cannot run here, or nothing.
std::optional<std::string> missing(bool tls) {
  if (auto why = SerialServer::missing(SerialServer::Kind::Ser2netRfc2217)) return why;
  return tls ? testsupport::TestPki::missing() : std::nullopt;
}

void connectAndRead(bool tls) {
  ReceiverOnTheNetwork rx({"--set", "Aspect=16:10", "--set", "OverscanH=7", "--set", "Output=3"},
                          tls);
  ASSERT_TRUE(rx.pki_made);
  ASSERT_FALSE(rx.sim.device().empty());
  ASSERT_TRUE(rx.server->ready()) << rx.server->log();
  E2EApp app(rx.dir.str());
  app.start();
  ASSERT_TRUE(app.link().linkOpen());
  EXPECT_EQ(app.form->button("cmd_conn_0").backColor(), colors::kGreen);

  app.widget<QPushButton>("cmd_ctrl_read")->click();
  ASSERT_TRUE(pumpUntil(
      [&] { return rx.sim.lines().size() >= testing_support::kReadQueries.size() && Idle(app); }));
  EXPECT_EQ(rx.sim.lines(),
            V(testing_support::kReadQueries.begin(), testing_support::kReadQueries.end()));
  Form& f = *app.form;
  EXPECT_EQ(f.combo("cbo_aspect").selectedIndex(), 2);
  EXPECT_EQ(f.combo("cbo_overscan_h").selectedIndex(), 7);
  EXPECT_EQ(f.combo("cbo_output").selectedIndex(), 3);
  EXPECT_FALSE(f.label("lab_fw_ver_rx").text().empty());
  EXPECT_FALSE(f.label("lab_ctrl_reply").visible());
}

TEST(NetworkE2E, ConnectsThroughTheServerAndReadFillsThePage) {
  if (const auto why = missing(false)) GTEST_SKIP() << *why;
  connectAndRead(false);
}

TEST(NetworkE2E, ConnectsOverTlsWithTheDefaultFilesAndReadFillsThePage) {
  if (const auto why = missing(true)) GTEST_SKIP() << *why;
  connectAndRead(true);
}

void stopDuringRead(bool tls) {
  // Slow answers, so the Read is still running when the server goes.
  ReceiverOnTheNetwork rx({"--latency", "100"}, tls);
  ASSERT_TRUE(rx.pki_made);
  ASSERT_TRUE(rx.server->ready()) << rx.server->log();
  E2EApp app(rx.dir.str());
  app.start();
  ASSERT_TRUE(app.link().linkOpen());
  BoxAnswerer boxes;
  boxes.answerEvery(QMessageBox::Ok);

  bool stopped = false;
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&] {
    if (!stopped && rx.sim.lines().size() >= 3) {
      rx.server->stop();
      stopped = true;
    }
  });
  watch.start(20);
  app.widget<QPushButton>("cmd_ctrl_read")->click();
  ASSERT_TRUE(pumpUntil([&] { return stopped && !app.link().linkOpen(); }));
  EXPECT_EQ(app.form->label("lab_ctrl_reply").text(), "Read fail !");
  EXPECT_NE(app.form->button("cmd_conn_0").backColor(), colors::kGreen);
  EXPECT_EQ(app.form->button("cmd_conn_1").backColor(), colors::kRed);
  EXPECT_LT(rx.sim.lines().size(), testing_support::kReadQueries.size());
}

TEST(NetworkE2E, TheServerStoppingDuringAReadClosesTheLink) {
  if (const auto why = missing(false)) GTEST_SKIP() << *why;
  stopDuringRead(false);
}

TEST(NetworkE2E, TheTlsServerStoppingDuringAReadClosesTheLink) {
  if (const auto why = missing(true)) GTEST_SKIP() << *why;
  stopDuringRead(true);
}

// COM1 linked to a wrong port that answers with a stream: the Read fails at its wait as with a
// silent receiver, and the window goes on answering the user (Disconnect) while it streams.
TEST(NetworkE2E, AComLinkToAPortThatStreamsFailsTheReadAndStaysUsable) {
  ProgramDir dir;
  testsupport::FloodPeer peer(testsupport::FloodPeer::Mode::Random, true);
  fs::create_symlink(peer.url("tcp"), dir.path() / "COM1");
  writeFile(dir.path() / kStateFileName, "1\r\n0\r\n0\r\n\"\"\r\n1\r\n");
  E2EApp app(dir.str());
  app.start();
  ASSERT_TRUE(app.link().linkOpen());
  app.widget<QPushButton>("cmd_ctrl_read")->click();
  ASSERT_TRUE(pumpUntil([&] { return Idle(app); }));
  EXPECT_EQ(app.form->label("lab_ctrl_reply").text(), "Read fail !");
  EXPECT_LE(app.link().received().text().size(), 2 * kReplyBound);
  ASSERT_TRUE(app.link().linkOpen()) << "a stream is no lost port";
  app.widget<QPushButton>("cmd_conn_1")->click();  // Disconnect, while the peer still sends
  EXPECT_FALSE(app.link().linkOpen());
  EXPECT_EQ(app.form->button("cmd_conn_1").backColor(), colors::kRed);
}

// The window's Connect to a +tls address that fails: the port error box's details say which
// failure it was and what to do, and the receiver got nothing. The default files are changed
// after the accepter is set up: no client certificate, or a CA that did not sign the server.
TEST(NetworkE2E, ATlsFailureIsNamedInThePortErrorDetails) {
  if (const auto why = missing(true)) GTEST_SKIP() << *why;
  struct Case {
    const char* name;
    std::function<void(const fs::path& files, const fs::path& dir)> change;
    const char* says;
  };
  const Case cases[] = {
      {"no client certificate",
       [](const fs::path& files, const fs::path&) {
         fs::remove(files / "client.pem");
         fs::remove(files / "client.key");
       },
       "Cause: the server demands a client certificate and none is configured"},
      {"another CA",
       [](const fs::path& files, const fs::path& dir) {
         testsupport::TestPki other(dir / "other-pki");
         ASSERT_TRUE(other.ca("other"));
         fs::copy_file(other.pem("other"), files / "ca.pem", fs::copy_options::overwrite_existing);
       },
       "Cause: the server's certificate is not trusted"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ReceiverOnTheNetwork rx({}, true);
    ASSERT_TRUE(rx.pki_made);
    ASSERT_TRUE(rx.server->ready()) << rx.server->log();
    c.change(rx.dir.path() / "config" / "qx-zenk-rx" / "tls", rx.dir.path());
    BoxAnswerer boxes;
    boxes.answer(QMessageBox::Ok);
    E2EApp app(rx.dir.str());
    app.start();
    EXPECT_FALSE(app.link().linkOpen());
    ASSERT_EQ(boxes.details.size(), 1u);
    EXPECT_EQ(boxes.texts.front(), "RS-232 port error on COM 1: !");
    EXPECT_NE(boxes.details.front().find(c.says), std::string::npos) << boxes.details.front();
    EXPECT_NE(boxes.details.front().find("Nothing was sent to the receiver."), std::string::npos);
    EXPECT_TRUE(rx.sim.lines().empty());
  }
}

}  // namespace
}  // namespace qx::e2e
