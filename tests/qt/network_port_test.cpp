// Ports on serial servers: the serial port adapter against real servers (ser2net with a raw TCP
// accepter and with Telnet/RFC 2217, pyserial's RFC 2217 server) on the loopback address, each
// bridging a pseudo-terminal whose master side the test holds.

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <filesystem>
#include <memory>
#include <thread>

#include "flood_peer.h"
#include "link/port_error.h"
#include "platform/qt/qt_serial_port.h"
#include "qt_test_support.h"
#include "serial_server.h"
#include "test_pki.h"

namespace qx {
namespace {

using testsupport::SerialServer;
using Kind = SerialServer::Kind;

const LineSettings kSettings{115200, Parity::None, 8, StopBits::One};

std::string kindName(const ::testing::TestParamInfo<Kind>& info) {
  switch (info.param) {
    case Kind::Ser2netRaw:
      return "Ser2netRawTcp";
    case Kind::Ser2netRfc2217:
      return "Ser2netRfc2217";
    case Kind::PyserialRfc2217:
      return "PyserialRfc2217";
  }
  return "Unknown";
}

class NetworkPortTest : public ::testing::TestWithParam<Kind> {
 protected:
  void SetUp() override {
    if (const auto why = SerialServer::missing(GetParam())) GTEST_SKIP() << *why;
    ASSERT_TRUE(dir_.isValid());
    char name[256] = {};
    ASSERT_EQ(openpty(&master_, &slave_, name, nullptr, nullptr), 0);
    // The slave stays open here too, so its line settings can be read while the server has it.
    server_ = std::make_unique<SerialServer>(GetParam(), name, dir_.path().toStdString());
    ASSERT_TRUE(server_->ready()) << server_->log();
  }
  void TearDown() override {
    server_.reset();
    if (master_ >= 0) ::close(master_);
    if (slave_ >= 0) ::close(slave_);
  }
  bool rfc2217() const { return GetParam() != Kind::Ser2netRaw; }
  std::string dir() const { return dir_.path().toStdString(); }

  Bytes readMaster(std::size_t n) { return test::readAtLeast(master_, n); }
  void writeMaster(const Bytes& b) {
    ASSERT_EQ(::write(master_, b.data(), b.size()), static_cast<ssize_t>(b.size()));
  }

  QTemporaryDir dir_;
  int master_ = -1;
  int slave_ = -1;
  std::unique_ptr<SerialServer> server_;
};

// Bytes both ways, 0xFF (Telnet's command byte) among them, with onReadyRead for the arrivals.
TEST_P(NetworkPortTest, CarriesEveryByteBothWays) {
  QtSerialPort port(dir());
  int ready = 0;
  port.onReadyRead([&] { ++ready; });
  const PortOpenResult r = port.openDevice(server_->url(), kSettings);
  ASSERT_TRUE(r.ok) << r.detail << "\n" << server_->log();
  EXPECT_TRUE(port.isOpen());
  EXPECT_EQ(r.device, server_->url());

  const Bytes out{'W', 'P', '_', 0xFF, 0x00, 0xFF, 0xFF, 0xFA, 0xF0, 0x0D};
  port.output(out);
  EXPECT_TRUE(port.drain(1000));
  EXPECT_EQ(readMaster(out.size()), out);

  const Bytes in{0xFF, 'W', 'P', ']', '$', 0xFF, 0xFF, 0xF0, 0x0D};
  writeMaster(in);
  ASSERT_TRUE(test::pumpUntil([&] { return port.inBufferCount() >= in.size(); }));
  EXPECT_GT(ready, 0);
  EXPECT_EQ(port.input(), in);
  EXPECT_EQ(port.inBufferCount(), 0u);
}

// Whether the TLS library (libssl, or a TLS plugin of Qt) is loaded in this process.
bool tlsLoaded() {
  QFile maps(QStringLiteral("/proc/self/maps"));
  if (!maps.open(QIODevice::ReadOnly)) return false;
  const QByteArray text = maps.readAll();
  return text.contains("qopensslbackend") || text.contains("libssl.so");
}

// Clear ports keep TLS out of the process: the plugin and libssl load with the first +tls port.
TEST_P(NetworkPortTest, AClearPortLoadsNoTlsLibrary) {
  if (tlsLoaded()) GTEST_SKIP() << "an earlier test in this process loaded TLS";
  QtSerialPort port(dir());
  const PortOpenResult r = port.openDevice(server_->url(), kSettings);
  ASSERT_TRUE(r.ok) << r.detail;
  port.output(Bytes{'W', 'P', '_'});
  EXPECT_TRUE(port.drain(1000));
  EXPECT_FALSE(tlsLoaded());
}

// The line settings travel with RFC 2217: the server set its tty to 9600; after the open through
// a COMn link that holds the address, the tty runs at 115200,8,N,1 without flow control.
TEST_P(NetworkPortTest, Rfc2217SetsTheLineOfTheServersTty) {
  if (!rfc2217()) GTEST_SKIP() << "raw TCP carries no line settings";
  ASSERT_TRUE(
      QFile::link(QString::fromStdString(server_->url()), QString::fromStdString(dir() + "/COM3")));
  QtSerialPort port(dir());
  const PortOpenResult r = port.open(3, kSettings);
  ASSERT_TRUE(r.ok) << r.detail << "\n" << server_->log();
  EXPECT_EQ(r.device, server_->url());

  termios t{};
  ASSERT_EQ(::tcgetattr(slave_, &t), 0);
  EXPECT_EQ(::cfgetospeed(&t), static_cast<speed_t>(B115200));
  EXPECT_EQ(::cfgetispeed(&t), static_cast<speed_t>(B115200));
  EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  EXPECT_EQ(t.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
  EXPECT_EQ(t.c_iflag & (IXON | IXOFF), 0u);
}

TEST_P(NetworkPortTest, ASecondClientIsToldTheServerIsBusy) {
  if (GetParam() == Kind::PyserialRfc2217)
    GTEST_SKIP() << "pyserial's server leaves a second client waiting unanswered";
  QtSerialPort first(dir());
  ASSERT_TRUE(first.openDevice(server_->url(), kSettings).ok) << server_->log();
  QtSerialPort second(dir());
  const PortOpenResult r = second.openDevice(server_->url(), kSettings);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.cause, PortOpenResult::Cause::Busy) << r.detail;
  EXPECT_NE(r.detail.find("Port already in use"), std::string::npos) << r.detail;
  EXPECT_FALSE(second.isOpen());
  EXPECT_TRUE(first.isOpen());
}

// The server going away is a lost port, as an adapter pulled: closed, then onLost once.
TEST_P(NetworkPortTest, TheServerStoppingLosesThePort) {
  QtSerialPort port(dir());
  int lost = 0;
  bool open_when_lost = true;
  port.onLost([&] {
    ++lost;
    open_when_lost = port.isOpen();
  });
  ASSERT_TRUE(port.openDevice(server_->url(), kSettings).ok) << server_->log();
  server_->stop();
  ASSERT_TRUE(test::pumpUntil([&] { return lost > 0; }));
  EXPECT_FALSE(open_when_lost);
  EXPECT_FALSE(port.isOpen());
  EXPECT_EQ(port.inBufferCount(), 0u);
  port.output({'x'});  // does nothing on a lost port
  test::pumpUntil([] { return false; }, 100);
  EXPECT_EQ(lost, 1);
}

// The command-line tool runs each port in a QThread that runs no event loop of its own: opening
// waits on the thread's event dispatcher alone, and the bytes arrive while it pumps events.
TEST_P(NetworkPortTest, WorksInAThreadWithoutAnEventLoop) {
  PortOpenResult opened;
  Bytes got;
  std::unique_ptr<QThread> worker(QThread::create([&] {
    QtSerialPort port(dir());
    opened = port.openDevice(server_->url(), kSettings);
    if (!opened.ok) return;
    port.output({'p', 'i', 'n', 'g', 0xFF});
    port.drain(1000);
    test::pumpUntil([&] { return port.inBufferCount() >= 5; });
    got = port.input();
  }));
  worker->start();
  EXPECT_EQ(readMaster(5), (Bytes{'p', 'i', 'n', 'g', 0xFF}));
  writeMaster({'p', 'o', 'n', 'g', 0xFF});
  ASSERT_TRUE(worker->wait(20000));
  ASSERT_TRUE(opened.ok) << opened.detail;
  EXPECT_EQ(got, (Bytes{'p', 'o', 'n', 'g', 0xFF}));
}

INSTANTIATE_TEST_SUITE_P(Servers, NetworkPortTest,
                         ::testing::Values(Kind::Ser2netRaw, Kind::Ser2netRfc2217,
                                           Kind::PyserialRfc2217),
                         kindName);

// An RFC 2217 open against a server that never answers the option (a raw TCP accepter, which
// passes the negotiation on to the line as data) fails within the negotiation bound.
TEST(NetworkPortFailures, AServerThatNeverAnswersTheOptionTimesOut) {
  if (const auto why = SerialServer::missing(Kind::Ser2netRaw)) GTEST_SKIP() << *why;
  QTemporaryDir dir;
  int master = -1, slave = -1;
  char name[256] = {};
  ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
  {
    SerialServer server(Kind::Ser2netRaw, name, dir.path().toStdString());
    ASSERT_TRUE(server.ready()) << server.log();
    QtNetworkPort::Timeouts quick;
    quick.negotiate_ms = 500;
    QtSerialPort port(std::vector<std::string>{dir.path().toStdString()}, quick);
    const std::string url = "rfc2217://127.0.0.1:" + std::to_string(server.port());
    const PortOpenResult r = port.openDevice(url, kSettings);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.cause, PortOpenResult::Cause::TimedOut);
    EXPECT_NE(r.detail.find("use tcp://"), std::string::npos) << r.detail;
    EXPECT_FALSE(port.isOpen());
  }
  ::close(master);
  ::close(slave);
}

// A server that takes the option but keeps its line at 9600 baud: the open fails and says so.
// (The real servers above confirm every setting; this one is a few scripted bytes.)
TEST(NetworkPortFailures, AServerThatDoesNotConfirmTheBaudRateFailsTheOpen) {
  QTcpServer server;
  ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
  QObject::connect(&server, &QTcpServer::newConnection, [&server] {
    QTcpSocket* s = server.nextPendingConnection();
    const auto answer = [](std::uint8_t cmd, Bytes value) {
      // Byte by byte: GCC 12 takes a range insert here for an overrun (-Warray-bounds).
      Bytes b{net::kIac, net::kSb, net::kOptComPort, cmd};
      for (const std::uint8_t v : value) b.push_back(v);
      b.push_back(net::kIac);
      b.push_back(net::kSe);
      return b;
    };
    Bytes out = net::Negotiation(net::kDo, net::kOptComPort);
    for (const Bytes& a : {answer(101, net::BaudValue(9600)), answer(102, {8}), answer(103, {1}),
                           answer(104, {1}), answer(105, {1})})
      out.insert(out.end(), a.begin(), a.end());
    s->write(reinterpret_cast<const char*>(out.data()), static_cast<qint64>(out.size()));
  });
  QtSerialPort port(std::string("/nonexistent"));
  const PortOpenResult r =
      port.openDevice("rfc2217://127.0.0.1:" + std::to_string(server.serverPort()), kSettings);
  EXPECT_FALSE(r.ok);
  EXPECT_FALSE(port.isOpen());
  EXPECT_EQ(r.cause, PortOpenResult::Cause::Protocol);
  EXPECT_NE(r.detail.find("baud rate: asked for 115200, it answered 9600"), std::string::npos)
      << r.detail;
}

// Failures before any server speaks, each with its own cause and advice.
TEST(NetworkPortFailures, EachFailureHasItsCause) {
  // A host name whose label is longer than DNS allows is rejected before any lookup, so the
  // test never asks a name server.
  const std::string unknown_host = "tcp://" + std::string(70, 'x') + ".invalid:4001";
  struct Case {
    std::string url;
    PortOpenResult::Cause cause;
    std::string advice;  // part of the details shown
  };
  const Case cases[] = {
      {"tcp://127.0.0.1:" + std::to_string(testsupport::freeLoopbackPort()),
       PortOpenResult::Cause::Refused, "nothing listens"},
      {"rfc2217://[::1]:" + std::to_string(testsupport::freeLoopbackPort()),
       PortOpenResult::Cause::Refused, "nothing listens"},
      {unknown_host, PortOpenResult::Cause::HostNotFound, "host name"},
      {"tcp://127.0.0.1", PortOpenResult::Cause::Other, "tcp://HOST:PORT"},
      {"rfc2217://::1:4001", PortOpenResult::Cause::Other, "in brackets"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    QtSerialPort port(std::string("/nonexistent"));
    const PortOpenResult r = port.openDevice(c.url, kSettings);
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(port.isOpen());
    EXPECT_EQ(r.cause, c.cause) << r.detail;
    EXPECT_EQ(r.device, c.url);
    const std::string detail = PortErrorDetail(r, 1, "/tmp");
    EXPECT_NE(detail.find(c.advice), std::string::npos) << detail;
  }
}

// A peer that streams from the connection on is no serial server: the open fails at once with
// Flood and the count, over raw TCP and Telnet alike, instead of waiting out the negotiation.
TEST(NetworkPortFailures, APeerThatStreamsBeforeItIsAskedFailsTheOpen) {
  using Mode = testsupport::FloodPeer::Mode;
  for (Mode mode : {Mode::Random, Mode::Subnegotiation, Mode::EscapedFF, Mode::Options}) {
    testsupport::FloodPeer peer(mode);
    for (const char* scheme : {"tcp", "rfc2217"}) {
      SCOPED_TRACE(std::string(scheme) + " " + testsupport::FloodPeer::name(mode));
      QtSerialPort port(std::string("/nonexistent"));
      const PortOpenResult r = port.openDevice(peer.url(scheme), kSettings);
      EXPECT_FALSE(r.ok);
      EXPECT_FALSE(port.isOpen());
      EXPECT_EQ(r.cause, PortOpenResult::Cause::Flood) << r.detail;
      EXPECT_EQ(r.detail.rfind("the port sends data without pause (", 0), 0u) << r.detail;
      const std::string detail = PortErrorDetail(r, 1, "/tmp");
      EXPECT_NE(detail.find("Cause: the port sends data without pause ("), std::string::npos)
          << detail;
    }
  }
}

// A port that streams once it is asked something, taken as the window takes input (a receive
// step every 100 ms): each step gets a chunk at most, and the event loop keeps running.
TEST(NetworkPortFailures, AStreamIsTakenAChunkAtATime) {
  testsupport::FloodPeer peer(testsupport::FloodPeer::Mode::Random, true);
  QtSerialPort port(std::string("/nonexistent"));
  ASSERT_TRUE(port.openDevice(peer.url("tcp"), kSettings).ok);
  std::size_t largest_waiting = 0, largest_step = 0, total = 0;
  int ready_reads = 0;
  port.onReadyRead([&] {
    ++ready_reads;
    largest_waiting = std::max(largest_waiting, port.inBufferCount());
  });
  int steps = 0;
  QTimer receive_step;
  QObject::connect(&receive_step, &QTimer::timeout, [&] {
    const Bytes got = port.input();
    largest_step = std::max(largest_step, got.size());
    total += got.size();
    ++steps;
  });
  receive_step.start(100);
  port.output(Bytes{'?'});
  EXPECT_TRUE(test::pumpUntil([&] { return steps >= 5; })) << "the timer keeps its time";
  EXPECT_LE(largest_waiting, kPortInputChunk);
  EXPECT_LE(largest_step, kPortInputChunk);
  EXPECT_GT(total, 2 * kPortInputChunk) << "the stream keeps coming, a chunk a step";
  EXPECT_GT(ready_reads, 0);
  EXPECT_TRUE(port.isOpen());
}

// Inside TLS, a stream of many records each way: every byte arrives in order, and the port holds
// no more than a chunk of it however much the server has sent.
TEST(TlsNetworkPort, CarriesABulkStreamBothWaysAChunkAtATime) {
  if (const auto why = SerialServer::missing(Kind::Ser2netRaw)) GTEST_SKIP() << *why;
  if (const auto why = testsupport::TestPki::missing()) GTEST_SKIP() << *why;
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const std::filesystem::path root = dir.path().toStdString();
  testsupport::TestPki pki(root / "pki");
  ASSERT_TRUE(pki.ca("ca") && pki.issue("server", "ca", "serial-server", "IP:127.0.0.1") &&
              pki.issue("installer", "ca", "installer", "", true));
  const testsupport::TlsAccepter accepter{pki.key("server").string(), pki.pem("server").string(),
                                          pki.pem("ca").string(),
                                          pki.allow("installer", {"ca"}).string()};
  int master = -1, slave = -1;
  char name[256] = {};
  ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
  {
    SerialServer server(Kind::Ser2netRaw, name, root, false, accepter);
    ASSERT_TRUE(server.ready()) << server.log();
    QtNetworkPort port(QtNetworkPort::Timeouts{},
                       TlsFiles{pki.pem("ca").string(), pki.pem("installer").string(),
                                pki.key("installer").string()});
    const PortOpenResult r = port.open(server.url(), kSettings);
    ASSERT_TRUE(r.ok) << r.detail << "\n" << server.log();

    // To the server: larger than a record and than a chunk.
    Bytes up(3 * kPortInputChunk + 123);
    for (std::size_t i = 0; i < up.size(); ++i) up[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
    Bytes arrived;
    std::atomic<bool> read_all{false};
    std::thread reader([&] {
      arrived = test::readAtLeast(master, up.size());
      read_all = true;
    });
    port.output(up);
    EXPECT_TRUE(port.drain(5000));
    EXPECT_TRUE(test::pumpUntil([&] { return read_all.load(); }, 10000));
    reader.join();
    EXPECT_EQ(arrived, up);

    // From the server, written while the port takes it a step at a time.
    Bytes down(5 * kPortInputChunk + 77);
    for (std::size_t i = 0; i < down.size(); ++i) down[i] = static_cast<std::uint8_t>(i * 13 + 5);
    std::thread writer([&] {
      std::size_t at = 0;
      while (at < down.size()) {
        const ssize_t n =
            ::write(master, down.data() + at, std::min<std::size_t>(4096, down.size() - at));
        if (n <= 0) break;
        at += static_cast<std::size_t>(n);
      }
    });
    Bytes got;
    std::size_t largest = 0;
    EXPECT_TRUE(test::pumpUntil(
        [&] {
          largest = std::max(largest, port.inBufferCount());
          const Bytes step = port.input();
          got.insert(got.end(), step.begin(), step.end());
          return got.size() >= down.size();
        },
        20000));
    writer.join();
    EXPECT_EQ(got, down);
    EXPECT_LE(largest, kPortInputChunk);
    EXPECT_TRUE(port.isOpen());
  }
  ::close(master);
  ::close(slave);
}

}  // namespace
}  // namespace qx
