// Serial device detection and the COMn assignments of the Ports dialog, on an in-memory view of
// /sys, /dev and the link folders.

#include <gtest/gtest.h>

#include "fake/fake_app.h"
#include "fake/fake_system_files.h"
#include "link/port_error.h"
#include "ports/com_ports.h"
#include "ports/serial_devices.h"

namespace qx {
namespace {

using fake::FakeSystemFiles;

// A computer as sysfs shows it: tty NAME with hardware at hw (relative to /sys/devices), a
// UART type for ttyS ports.
void tty(FakeSystemFiles& fs, const std::string& name, const std::string& hw,
         const std::string& uart_type = {}) {
  // Builds the sysfs picture of one tty: a folder under the hardware path, a class link to it, and
  // a device link. A type file is written only when a UART type is given, and a /dev node is
  // added.
  fs.dir("/sys/devices/" + hw + "/tty/" + name);
  fs.link("/sys/class/tty/" + name, "../../devices/" + hw + "/tty/" + name);
  // Relative to /sys/devices/hw/tty/name, "../.." resolves to /sys/devices/hw. So the tty's device
  // is the hardware folder itself.
  fs.link("/sys/devices/" + hw + "/tty/" + name + "/device", "../..");
  if (!uart_type.empty()) fs.file("/sys/devices/" + hw + "/tty/" + name + "/type", uart_type);
  fs.device("/dev/" + name);
}

// Writes a USB device's id and string files. An empty maker or serial leaves that file out, so
// detection must cope without it.
void usbAttributes(FakeSystemFiles& fs, const std::string& usb_dev, const std::string& maker,
                   const std::string& model, const std::string& serial) {
  const std::string d = "/sys/devices/" + usb_dev;
  fs.file(d + "/idVendor", "0403");
  fs.file(d + "/idProduct", "6001");
  if (!maker.empty()) fs.file(d + "/manufacturer", maker);
  fs.file(d + "/product", model);
  if (!serial.empty()) fs.file(d + "/serial", serial);
}

struct Computer {
  FakeSystemFiles fs;
  Computer() {
    tty(fs, "ttyS0", "platform/serial8250", "4");   // a 16550A answers
    tty(fs, "ttyS1", "platform/serial8250b", "0");  // no UART behind it
    // An FTDI adapter: tty below the usb-serial port, below the interface, below the device.
    tty(fs, "ttyUSB0", "pci0/usb1/1-2/1-2:1.0/ttyUSB0");
    usbAttributes(fs, "pci0/usb1/1-2", "FTDI", "FT232R USB UART", "A10K3X");
    fs.link("/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A10K3X-if00-port0", "../../ttyUSB0");
    // A CDC device without a by-id name and without a maker string.
    tty(fs, "ttyACM0", "pci0/usb1/1-3/1-3:1.0");
    usbAttributes(fs, "pci0/usb1/1-3", "", "Gadget Serial", "");
    // A virtual terminal: no hardware.
    fs.dir("/sys/devices/virtual/tty/tty0");
    fs.link("/sys/class/tty/tty0", "../../devices/virtual/tty/tty0");
  }
};

TEST(SerialDevices, AdaptersByTheirByIdNameAndOnlyBuiltInPortsWithAUart) {
  Computer pc;
  const auto devices = DetectSerialDevices(pc.fs);
  // Only three devices count: ttyS1 has no UART behind it and tty0 is virtual. The results come
  // sorted by kernel name.
  ASSERT_EQ(devices.size(), 3u);
  EXPECT_EQ(devices[0].kernel_name, "ttyACM0");
  EXPECT_EQ(devices[0].stored(), "/dev/ttyACM0") << "no by-id name: the kernel's path";
  EXPECT_TRUE(devices[0].usb);
  EXPECT_EQ(devices[0].description(), "Gadget Serial");
  EXPECT_EQ(devices[1].kernel_name, "ttyS0");
  EXPECT_FALSE(devices[1].usb);
  EXPECT_EQ(devices[1].stored(), "/dev/ttyS0");
  EXPECT_EQ(devices[2].kernel_name, "ttyUSB0");
  EXPECT_EQ(devices[2].stored(), "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A10K3X-if00-port0");
  EXPECT_EQ(devices[2].device, "/dev/ttyUSB0");
  EXPECT_EQ(devices[2].maker, "FTDI");
  EXPECT_EQ(devices[2].model, "FT232R USB UART");
  EXPECT_EQ(devices[2].serial, "A10K3X");
  // The description joins maker, model and ", serial" with the serial number. Without a maker or
  // serial it is just the model, as for ttyACM0.
  EXPECT_EQ(devices[2].description(), "FTDI FT232R USB UART, serial A10K3X");

  EXPECT_TRUE(NoUartBehind(pc.fs, "/dev/ttyS1"));
  EXPECT_FALSE(NoUartBehind(pc.fs, "/dev/ttyS0"));
  EXPECT_FALSE(NoUartBehind(pc.fs, "/dev/ttyUSB0"));
}

TEST(SerialDevices, NoneOnAComputerWithoutSerialHardware) {
  FakeSystemFiles fs;
  EXPECT_TRUE(DetectSerialDevices(fs).empty());
  tty(fs, "ttyS0", "platform/serial8250", "0");
  EXPECT_TRUE(DetectSerialDevices(fs).empty()) << "a ttyS port without UART is no device";
}

class ComPortsTest : public testing::Test {
 protected:
  Computer pc;
  FakeSystemFiles& fs = pc.fs;
  const std::string user = "/home/u/.local/state/qx-zenk-rx";
  const std::string prog = "/opt/qx";
  // ComPorts reads COMn links from the user folder first and the program folder second. When
  // neither has a link, it falls back to a ttyS device.
  ComPorts ports{fs, user, prog};
};

TEST_F(ComPortsTest, EachRowSaysWhereItLeadsWhyAndWhetherItIsThere) {
  const std::string by_id = "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A10K3X-if00-port0";
  fs.dir(user);
  fs.link(user + "/COM1", by_id);
  fs.link(prog + "/COM2", "/dev/ttyACM0");  // the administrator's
  fs.link(prog + "/COM3", "/dev/ttyACM0");  // overridden by the user's own
  fs.link(user + "/COM3", "rfc2217://127.0.0.1:4001");
  fs.link(user + "/COM4", "/dev/ttyUSB7");  // unplugged
  // The expected statuses show how these devices read: ttyUSB9 as no permission with the group
  // uucp, ttyACM5 as busy, and ttyACM6, with the extra flag, as open in this window.
  fs.device("/dev/ttyUSB9", {true, false, false, "uucp"});
  fs.link(user + "/COM5", "/dev/ttyUSB9");
  fs.device("/dev/ttyACM5", {true, true, true, "dialout"});
  fs.link(user + "/COM6", "/dev/ttyACM5");
  fs.device("/dev/ttyACM6", {true, true, true, "dialout", true});
  fs.link(user + "/COM8", "/dev/ttyACM6");
  struct Case {
    int n;
    ComSource source;
    std::string target;
    TargetStatus status;
    std::string short_name;
    std::string user_choice;
    std::string status_text;
  };
  // COM7 has no link anywhere, so it falls back to /dev/ttyS6, which does not exist. user_choice
  // stays empty when the target comes from the program folder or the fallback. For a network
  // address, short_name is the host and port.
  const Case cases[] = {
      {1, ComSource::UserLink, by_id, TargetStatus::Present, "ttyUSB0", by_id, "present"},
      {2, ComSource::ProgramLink, "/dev/ttyACM0", TargetStatus::Present, "ttyACM0", "", "present"},
      {3, ComSource::UserLink, "rfc2217://127.0.0.1:4001", TargetStatus::Network, "127.0.0.1:4001",
       "rfc2217://127.0.0.1:4001", "serial server at 127.0.0.1:4001"},
      {4, ComSource::UserLink, "/dev/ttyUSB7", TargetStatus::Missing, "ttyUSB7", "/dev/ttyUSB7",
       "missing"},
      {5, ComSource::UserLink, "/dev/ttyUSB9", TargetStatus::NoPermission, "ttyUSB9",
       "/dev/ttyUSB9", "no permission: join the group uucp"},
      {6, ComSource::UserLink, "/dev/ttyACM5", TargetStatus::Busy, "ttyACM5", "/dev/ttyACM5",
       "busy: another program has it open"},
      {7, ComSource::Fallback, "/dev/ttyS6", TargetStatus::Missing, "ttyS6", "", "missing"},
      {8, ComSource::UserLink, "/dev/ttyACM6", TargetStatus::Busy, "ttyACM6", "/dev/ttyACM6",
       "open in this window"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("COM" + std::to_string(c.n));
    const ComRow r = ports.row(c.n);
    EXPECT_EQ(r.source, c.source);
    EXPECT_EQ(r.target, c.target);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.short_name, c.short_name);
    EXPECT_EQ(r.user_choice, c.user_choice);
    EXPECT_EQ(r.statusText(), c.status_text);
  }
  // The fallback of COM1 and COM2 without links: a UART at ttyS0, none at ttyS1.
  ComPorts bare(fs, "/nowhere", "/nowhere");
  EXPECT_EQ(bare.row(1).status, TargetStatus::Present);
  EXPECT_EQ(bare.row(2).status, TargetStatus::NoUart);
  EXPECT_EQ(bare.row(2).summary(),
            "COM2 leads to /dev/ttyS1 (ttyS1), no link: the built-in port, no UART behind "
            "/dev/ttyS1");
  EXPECT_EQ(ports.row(1).summary(),
            "COM1 leads to " + by_id + " (ttyUSB0), per-user link, present");
}

TEST_F(ComPortsTest, ChoicesOfferDetectedDevicesThenTheAddressesInUse) {
  fs.link(prog + "/COM2", "tcp://127.0.0.5:4001");
  // The three detected devices come first, then the tcp address from COM2's link, for four choices
  // in all.
  const auto choices = ComPorts::Choices(DetectSerialDevices(fs), ports.rows());
  ASSERT_EQ(choices.size(), 4u);
  EXPECT_EQ(choices[0].value, "/dev/ttyACM0");
  EXPECT_EQ(choices[0].text, "/dev/ttyACM0  (ttyACM0: Gadget Serial)");
  EXPECT_EQ(choices[3].value, "tcp://127.0.0.5:4001");
  EXPECT_EQ(ComPorts::ValueOf(choices[0].text, choices), "/dev/ttyACM0");
  // A text that is not among the choices is taken as typed, with its surrounding blanks trimmed.
  EXPECT_EQ(ComPorts::ValueOf("  /dev/ttyUSB3 ", choices), "/dev/ttyUSB3");
}

TEST(ComPortsCheck, DevicePathsAndAddressesPassOtherTextIsRefused) {
  // An empty value passes; it removes the user's link when written. Scheme names pass in either
  // case.
  for (const char* ok : {"", "/dev/ttyUSB0", "/tmp/sim-pty", "tcp://127.0.0.1:4001",
                         "rfc2217://[::1]:2217", "RFC2217://host:1"})
    EXPECT_FALSE(ComPorts::Problem(ok)) << ok;
  // Refused: a bare name or a relative path, a network address without a port, and one without a
  // host.
  for (const char* bad : {"ttyUSB0", "COM3", "rfc2217://host", "tcp://:99", "dev/ttyS0"})
    EXPECT_TRUE(ComPorts::Problem(bad)) << bad;
}

TEST_F(ComPortsTest, OkWritesTheChangedLinksAndAnEmptyChoiceRemovesTheUsersOwn) {
  fs.link(user + "/COM1", "/dev/ttyUSB0");
  fs.link(user + "/COM4", "/dev/ttyACM0");
  fs.link(prog + "/COM4", "/dev/ttyS0");
  // Each pair gives a COM number and the wanted target. An empty target removes the user's own
  // link, if it has one.
  const auto w = ports.write({{1, "/dev/ttyUSB0"},  // unchanged
                              {2, "/tmp/pty7"},
                              {3, "rfc2217://127.0.0.1:4001"},
                              {4, ""},
                              {5, ""}});
  ASSERT_TRUE(w.ok) << w.error;
  EXPECT_EQ(fs.readLink(user + "/COM1"), "/dev/ttyUSB0");
  EXPECT_EQ(fs.readLink(user + "/COM2"), "/tmp/pty7");
  EXPECT_EQ(fs.readLink(user + "/COM3"), "rfc2217://127.0.0.1:4001");
  EXPECT_FALSE(fs.has(user + "/COM4"));
  EXPECT_EQ(ports.row(4).source, ComSource::ProgramLink) << "the administrator's link shows again";
  // Only the COM links remain in the folder afterwards.
  EXPECT_EQ(fs.list(user), (std::vector<std::string>{"COM1", "COM2", "COM3"}))
      << "no temporary link left behind";
}

TEST_F(ComPortsTest, AFolderThatCannotBeWrittenIsReportedAndEveryOldLinkStays) {
  fs.link(user + "/COM1", "/dev/ttyUSB0");
  fs.link(user + "/COM2", "/dev/ttyACM0");
  // In the read-only folder the write fails. None of the three changes lands: COM1 and COM2 keep
  // their old targets and no COM3 appears.
  fs.readOnly(user);
  const auto w = ports.write({{1, "/tmp/a"}, {2, ""}, {3, "/tmp/b"}});
  EXPECT_FALSE(w.ok);
  EXPECT_NE(w.error.find(user), std::string::npos) << w.error;
  EXPECT_NE(w.error.find("Permission denied"), std::string::npos) << w.error;
  EXPECT_EQ(fs.readLink(user + "/COM1"), "/dev/ttyUSB0");
  EXPECT_EQ(fs.readLink(user + "/COM2"), "/dev/ttyACM0");
  EXPECT_EQ(fs.list(user), (std::vector<std::string>{"COM1", "COM2"}));
  // A value that is no port: refused before anything is written.
  FakeSystemFiles fresh;
  ComPorts p(fresh, user, prog);
  // COM1's value is valid but is not written, because COM2's value is refused first and the check
  // covers every entry before writing.
  const auto bad = p.write({{1, "/tmp/a"}, {2, "ttyUSB0"}});
  EXPECT_FALSE(bad.ok);
  EXPECT_NE(bad.error.find("COM2"), std::string::npos);
  EXPECT_FALSE(fresh.has(user + "/COM1"));
}

TEST_F(ComPortsTest, AFirstStartProposesTheOneUsbAdapterWhenNoComPortIsAssigned) {
  const auto devices = DetectSerialDevices(fs);  // ttyACM0, ttyS0, ttyUSB0
  // The detected devices sorted by name are ttyACM0, ttyS0 and ttyUSB0. This list keeps the
  // built-in port and the single USB adapter.
  const std::vector<SerialDevice> one_adapter{devices[1], devices[2]};
  const auto proposal = FirstStartProposal(ports.rows(), one_adapter);
  ASSERT_TRUE(proposal);
  EXPECT_EQ(proposal->kernel_name, "ttyUSB0");
  EXPECT_FALSE(FirstStartProposal(ports.rows(), devices)) << "two adapters: no guess";
  EXPECT_FALSE(FirstStartProposal(ports.rows(), {devices[1]})) << "a built-in port alone";
  fs.link(prog + "/COM4", "/dev/ttyS0");
  // Once any COM port has a link, no proposal is made even with one adapter.
  EXPECT_FALSE(FirstStartProposal(ports.rows(), one_adapter)) << "a COM port is assigned";
}

TEST(PortErrorDetail, ABuiltInPortWithoutUartSaysSoAndWhereToChooseAnother) {
  PortOpenResult r;
  r.device = "/dev/ttyS0";
  r.cause = PortOpenResult::Cause::NoUart;
  // "/s" stands for the user link folder. Window advice points to the Ports dialog, while
  // command-line advice gives an ln -sf command into that folder.
  const std::string window = PortErrorDetail(r, 1, "/s", PortAdvice::Window);
  EXPECT_NE(window.find("no UART behind /dev/ttyS0"), std::string::npos) << window;
  EXPECT_NE(window.find("choose it for COM1 in the Ports dialog"), std::string::npos) << window;
  const std::string line = PortErrorDetail(r, 1, "/s", PortAdvice::CommandLine);
  EXPECT_NE(line.find("ln -sf /dev/ttyUSB0 /s/COM1"), std::string::npos) << line;
}

// The window's side: the Ports button and Ctrl+Shift+P open the dialog, and the COM list tells
// which device the chosen port is.
TEST(PortsInTheWindow, ButtonAndShortcutOpenTheDialogAndTheComListNamesItsDevice) {
  fake::FakeApp app;
  app.start();
  int opened = 0;
  app.main->connection().onOpenPorts([&opened] { ++opened; });
  // The describer maps a COM number to a device name for the accessible descriptions. For every
  // other number it returns empty text.
  app.main->connection().setPortDescriber(
      [](int n) { return n == 2 ? std::string("ttyUSB0") : std::string(); });
  app.button("cmd_ports").click();
  app.window().pressKey('P', 3);
  // Both the button click and the key press reached the onOpenPorts callback.
  EXPECT_EQ(opened, 2);
  app.combo("cbo_com").choose("COM2:");
  EXPECT_EQ(app.combo("cbo_com").description(), "COM2 is ttyUSB0");
  EXPECT_EQ(app.label("lab_wprx_rs232").description(), "115200,8,N,1 on COM2 is ttyUSB0");
  EXPECT_EQ(app.label("lab_wprx_rs232").text(), "115200,8,N,1") << "the shown text stays";
  // Opening the dialog and choosing a port send no line to the device.
  EXPECT_TRUE(app.takeLines().empty());
}

}  // namespace
}  // namespace qx
