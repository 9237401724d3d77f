// The serial port adapter on a pseudo-terminal pair: the test holds the master side, the port
// opens the slave through a COMn link in a program directory of its own.

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "platform/qt/qt_serial_port.h"
#include "qt_test_support.h"

namespace qx {
namespace {

// Line settings every open here uses unless a test gives others: 115200 baud, no parity, 8 data
// bits, one stop bit.
const LineSettings kSettings{115200, Parity::None, 8, StopBits::One};

// Each test gets a fresh temporary program directory and a pseudo-terminal pair, with COM5 in that
// directory linked to the slave side.
class SerialPortTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    char name[256] = {};
    int slave = -1;
    // openpty writes the slave's path into name; the slave descriptor is closed at once because
    // the port opens the slave again by that path through the link, while the test keeps only the
    // master.
    ASSERT_EQ(openpty(&master_, &slave, name, nullptr, nullptr), 0);
    ::close(slave);
    slave_name_ = name;
    link(5, slave_name_);
  }
  // master_ is -1 when a test has already closed it, so it is not closed twice.
  void TearDown() override {
    if (master_ >= 0) ::close(master_);
  }

  // Makes program_dir()/COMn a symbolic link to target; the target need not exist, which lets
  // tests make dangling links.
  void link(int n, const std::string& target) {
    ASSERT_TRUE(QFile::link(QString::fromStdString(target), QString::fromStdString(com(n))));
  }
  std::string com(int n) const { return program_dir() + "/COM" + std::to_string(n); }
  std::string program_dir() const { return dir_.path().toStdString(); }

  // Bytes the port sent, read from the master side as they come (poll sleeps between).
  Bytes readMaster(std::size_t n) { return test::readAtLeast(master_, n); }
  // A short write fails the test, so the master side always gets all of b.
  void writeMaster(const Bytes& b) {
    ASSERT_EQ(::write(master_, b.data(), b.size()), static_cast<ssize_t>(b.size()));
  }

  QTemporaryDir dir_;
  int master_ = -1;
  std::string slave_name_;
};

TEST_F(SerialPortTest, SendsAndReceivesBytes) {
  QtSerialPort port(program_dir());
  const PortOpenResult r = port.open(5, kSettings);
  ASSERT_TRUE(r.ok) << r.detail;
  EXPECT_EQ(r.device, com(5));
  EXPECT_TRUE(port.isOpen());

  // The bytes include 0x00, 0xFF and a carriage return, so the path through the port must pass
  // them unchanged.
  const Bytes out{'W', 'P', '_', 0x00, 0xFF, 0x0D};
  port.output(out);
  // drain waits up to 1000 ms for the output to leave before the master side is read.
  EXPECT_TRUE(port.drain(1000));
  EXPECT_EQ(readMaster(out.size()), out);

  const Bytes in{'W', 'P', ']', '$', 0x0D, 0x80};
  writeMaster(in);
  // Input arrives through the event loop, so events are pumped until all six bytes are buffered;
  // input() then returns them and empties the buffer.
  ASSERT_TRUE(test::pumpUntil([&] { return port.inBufferCount() >= in.size(); }));
  EXPECT_EQ(port.input(), in);
  EXPECT_EQ(port.inBufferCount(), 0u);

  writeMaster({'x', 'y'});
  ASSERT_TRUE(test::pumpUntil([&] { return port.inBufferCount() > 0; }));
  // discardInput drops the bytes already buffered, leaving input() empty.
  port.discardInput();
  EXPECT_EQ(port.inBufferCount(), 0u);
  EXPECT_TRUE(port.input().empty());

  // After close, reads give zero and empty, output is accepted, drain reports true, and closing a
  // second time is allowed.
  port.close();
  EXPECT_FALSE(port.isOpen());
  EXPECT_EQ(port.inBufferCount(), 0u) << "a closed port reads 0 without failing";
  EXPECT_TRUE(port.input().empty());
  port.output({1});
  EXPECT_TRUE(port.drain(10));
  port.close();
}

TEST_F(SerialPortTest, OpenFailuresNameTheDeviceAndTheCause) {
  QtSerialPort port(program_dir());
  // COM3 points at a path that does not exist, so the open fails as Missing and reports the link
  // path, not its target, as the device.
  link(3, program_dir() + "/nothing-there");
  const PortOpenResult missing = port.open(3, kSettings);
  EXPECT_FALSE(missing.ok);
  EXPECT_EQ(missing.device, com(3));
  EXPECT_EQ(missing.cause, PortOpenResult::Cause::Missing);
  EXPECT_FALSE(missing.detail.empty());

  // With no COM7 link in the directory, port n falls back to /dev/ttyS(n-1): 7 gives /dev/ttyS6.
  EXPECT_EQ(port.devicePath(7), "/dev/ttyS6") << "without a COM7 link";

  // Nine data bits cannot be set, so the open fails as Other even though COM5 leads to a working
  // slave, and the port stays closed.
  const PortOpenResult bad = port.open(5, LineSettings{115200, Parity::None, 9, StopBits::One});
  EXPECT_FALSE(bad.ok);
  EXPECT_EQ(bad.cause, PortOpenResult::Cause::Other);
  EXPECT_FALSE(port.isOpen());
}

// Link directories are searched in the order given: the user's first, then the program directory.
TEST_F(SerialPortTest, LinksInTheFirstLinkDirectoryWin) {
  QTemporaryDir user;
  ASSERT_TRUE(user.isValid());
  const std::string user_com5 = user.path().toStdString() + "/COM5";
  const std::string user_com6 = user.path().toStdString() + "/COM6";
  ASSERT_TRUE(QFile::link(QString::fromStdString(slave_name_), QString::fromStdString(user_com5)));
  // COM6 in the user directory dangles while the program directory's COM6 is good; the dangling
  // one is still chosen and its target appears in the detail.
  ASSERT_TRUE(QFile::link(QStringLiteral("/dev/null-absent"), QString::fromStdString(user_com6)));
  link(4, slave_name_);
  link(6, slave_name_);
  QtSerialPort port(std::vector<std::string>{user.path().toStdString(), program_dir()});
  EXPECT_EQ(port.devicePath(5), user_com5) << "the user's link before the program directory's";
  EXPECT_EQ(port.devicePath(4), com(4)) << "then the program directory's";
  // COM3 has no link in either directory, so it falls back to /dev/ttyS2.
  EXPECT_EQ(port.devicePath(3), "/dev/ttyS2");
  const PortOpenResult dangling = port.open(6, kSettings);
  EXPECT_EQ(dangling.cause, PortOpenResult::Cause::Missing) << "a broken link is not skipped";
  EXPECT_EQ(dangling.device, user_com6);
  EXPECT_NE(dangling.detail.find("/dev/null-absent"), std::string::npos) << dangling.detail;
}

TEST_F(SerialPortTest, PermissionDeniedIsToldApartFromBusy) {
  // The pseudo-terminal's slave belongs to this process's user with mode 620: another user
  // may not open it. Root may open anything, so as root a child process opens it as nobody.
  ASSERT_TRUE(QFile::setPermissions(dir_.path(), QFile::ReadOwner | QFile::WriteOwner |
                                                     QFile::ExeOwner | QFile::ReadOther |
                                                     QFile::ExeOther));
  // Returns the cause of opening COM5 as a user without access to the slave. When not root,
  // removing every mode bit on the slave is enough; as root, a forked child drops to uid and gid
  // 65534 and passes the cause back as its exit status, with 100 when it could not switch or did
  // not exit normally.
  auto openAsOther = [&]() -> PortOpenResult::Cause {
    if (::geteuid() != 0) {
      ::chmod(slave_name_.c_str(), 0);
      return QtSerialPort(program_dir()).open(5, kSettings).cause;
    }
    const pid_t child = ::fork();
    if (child == 0) {
      ::alarm(20);  // a child stuck on a lock inherited from another thread fails, never hangs
      if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(100);
      ::_exit(static_cast<int>(QtSerialPort(program_dir()).open(5, kSettings).cause));
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return static_cast<PortOpenResult::Cause>(WIFEXITED(status) ? WEXITSTATUS(status) : 100);
  };
  EXPECT_EQ(openAsOther(), PortOpenResult::Cause::PermissionDenied);

  // The words QSerialPort gives for each failure.
  struct Case {
    QSerialPort::SerialPortError error;
    const char* text;
    PortOpenResult::Cause cause;
  };
  // Each row pairs a QSerialPort error and its message with the cause expected; PermissionError is
  // split by its text, busy and locking messages into Busy, lock file creation into Other.
  const Case cases[] = {
      {QSerialPort::DeviceNotFoundError, "No such file or directory",
       PortOpenResult::Cause::Missing},
      {QSerialPort::PermissionError, "Permission denied", PortOpenResult::Cause::PermissionDenied},
      {QSerialPort::PermissionError, "Device or resource busy", PortOpenResult::Cause::Busy},
      {QSerialPort::PermissionError, "Permission error while locking the device",
       PortOpenResult::Cause::Busy},
      {QSerialPort::PermissionError, "Permission error while creating lock file",
       PortOpenResult::Cause::Other},
      {QSerialPort::ResourceError, "Input/output error", PortOpenResult::Cause::Other},
  };
  for (const auto& c : cases)
    EXPECT_EQ(PortOpenCause(c.error, QLatin1String(c.text)), c.cause) << c.text;
}

// Two ports over one program directory: while the first holds COM5 the second is refused as Busy,
// and once the first closes the second opens.
TEST_F(SerialPortTest, SecondOpenerOfTheSamePortIsTurnedAway) {
  QtSerialPort first(program_dir()), second(program_dir());
  ASSERT_TRUE(first.open(5, kSettings).ok);
  const PortOpenResult busy = second.open(5, kSettings);
  EXPECT_FALSE(busy.ok);
  EXPECT_EQ(busy.cause, PortOpenResult::Cause::Busy) << busy.detail;
  first.close();
  EXPECT_TRUE(second.open(5, kSettings).ok) << "free again once closed";
}

// Closing the master side takes the terminal away under the open port.
TEST_F(SerialPortTest, PortThatGoesAwayIsClosedAndReportedOnce) {
  QtSerialPort port(program_dir());
  int lost = 0;
  port.onLost([&] {
    EXPECT_FALSE(port.isOpen()) << "already closed when reported";
    ++lost;
  });
  ASSERT_TRUE(port.open(5, kSettings).ok);
  ::close(master_);
  master_ = -1;
  ASSERT_TRUE(test::pumpUntil([&] { return lost > 0; }));
  // Waiting another 100 ms after the first report shows the loss is not reported again.
  QtEventPump().waitFor(100);
  EXPECT_EQ(lost, 1);
  EXPECT_FALSE(port.isOpen());
  EXPECT_EQ(port.inBufferCount(), 0u);
}

TEST_F(SerialPortTest, LineSettingsInQtTerms) {
  // 9600 baud, even parity, 7 data bits and 1.5 stop bits format as "9600,E,7,1.5" and map onto
  // the matching QSerialPort values.
  const LineSettings even{9600, Parity::Even, 7, StopBits::OneAndHalf};
  EXPECT_EQ(FormatLineSettings(even), "9600,E,7,1.5");
  const auto s = ToQtLineSettings(even);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->baud, 9600);
  EXPECT_EQ(s->parity, QSerialPort::EvenParity);
  EXPECT_EQ(s->data_bits, QSerialPort::Data7);
  EXPECT_EQ(s->stop_bits, QSerialPort::OneAndHalfStop);
  // Default LineSettings format as 115200,N,8,1.
  EXPECT_EQ(FormatLineSettings(LineSettings{}), "115200,N,8,1");
  // Zero baud, nine data bits and four data bits each make ToQtLineSettings return nothing.
  for (const LineSettings& bad : {LineSettings{0, Parity::None, 8, StopBits::One},
                                  LineSettings{115200, Parity::None, 9, StopBits::One},
                                  LineSettings{115200, Parity::Space, 4, StopBits::Two}})
    EXPECT_FALSE(ToQtLineSettings(bad)) << FormatLineSettings(bad);
}

}  // namespace
}  // namespace qx
