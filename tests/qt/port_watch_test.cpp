// The port watch on Qt: a path looked at on the file system, a serial server's address by a
// connection that is dropped at once, with nothing written.

#include <gtest/gtest.h>

#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <filesystem>
#include <fstream>
#include <optional>

#include "platform/qt/qt_port_watch.h"
#include "qt_test_support.h"

namespace qx {
namespace {

// The answer of one look at device, or nothing when none came within 5 s.
std::optional<bool> lookAt(QtPortWatch& watch, const std::string& device) {
  std::optional<bool> present;
  watch.look(device, 10, [&](bool p) { present = p; });
  test::pumpUntil([&] { return present.has_value(); });
  return present;
}

TEST(PortWatchTest, APathIsThereWhenItExistsLinksFollowed) {
  QTemporaryDir dir;
  const std::filesystem::path d = dir.path().toStdString();
  std::ofstream(d / "tty").put('x');
  std::filesystem::create_symlink(d / "tty", d / "COM1");
  std::filesystem::create_symlink(d / "gone", d / "COM2");
  QtPortWatch watch;
  EXPECT_EQ(lookAt(watch, (d / "tty").string()), true);
  EXPECT_EQ(lookAt(watch, (d / "COM1").string()), true);
  EXPECT_EQ(lookAt(watch, (d / "COM2").string()), false) << "a link whose target is missing";
  EXPECT_EQ(lookAt(watch, (d / "COM3").string()), false);
}

TEST(PortWatchTest, AServerIsThereWhenItAcceptsAndGetsNothing) {
  QTcpServer server;
  ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
  const std::string url = "rfc2217://127.0.0.1:" + std::to_string(server.serverPort());
  QtPortWatch watch;
  EXPECT_EQ(lookAt(watch, url), true);
  ASSERT_TRUE(test::pumpUntil([&] { return server.hasPendingConnections(); }));
  QTcpSocket* client = server.nextPendingConnection();
  // The watch hangs up at once without a byte.
  EXPECT_TRUE(test::pumpUntil([&] { return client->state() != QAbstractSocket::ConnectedState; }));
  EXPECT_EQ(client->readAll().size(), 0);

  const quint16 port = server.serverPort();
  server.close();  // nothing listens there now: refused
  EXPECT_EQ(lookAt(watch, "tcp://127.0.0.1:" + std::to_string(port)), false);
  EXPECT_EQ(lookAt(watch, "tcp://127.0.0.1"), false) << "no port: not an address";
}

TEST(PortWatchTest, StopDropsTheLookUnderWay) {
  QtPortWatch watch;
  bool ran = false;
  watch.look("/", 10, [&](bool) { ran = true; });
  watch.stop();
  EXPECT_FALSE(test::pumpUntil([&] { return ran; }, 200));
  // A new look replaces the one before.
  int answers = 0;
  watch.look("/", 10, [&](bool) { answers += 10; });
  watch.look("/", 10, [&](bool) { ++answers; });
  test::pumpUntil([&] { return answers > 0; });
  test::pumpUntil([] { return false; }, 100);
  EXPECT_EQ(answers, 1);
}

}  // namespace
}  // namespace qx
