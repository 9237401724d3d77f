#pragma once
// The serial devices the system knows, as the window's Ports dialog and `qx-zenk-ctl ports`
// list them: read from /sys/class/tty and /dev/serial/by-id through an injected view of the
// system's files.

#include <string>
#include <vector>

#include "platform/services.h"

namespace qx {

struct SerialDevice {
  std::string kernel_name;            // ttyUSB0
  std::string device;                 // /dev/ttyUSB0
  std::string by_id;                  // /dev/serial/by-id/usb-..., empty when the system gives none
  bool usb = false;                   // a USB adapter; else a port built into the computer
  std::string maker;                  // USB: the manufacturer string, when the adapter has one
  std::string model;                  // USB: the product string
  std::string serial;                 // USB: the serial number
  std::string vendor_id, product_id;  // USB: four hex digits each

  // The name to store in a COMn link: the by-id name, which stays the same in any USB socket,
  // else the kernel's device path.
  const std::string& stored() const { return by_id.empty() ? device : by_id; }
  // "FTDI FT232R USB UART, serial A10K3X" or "built-in serial port".
  std::string description() const;
};

// Every serial device present, in kernel name order. A tty is a serial device when the system
// names hardware behind it (/sys/class/tty/NAME/device); a built-in ttyS port only when a UART
// answers there (its type is known: /sys/class/tty/ttySn/type is not 0).
std::vector<SerialDevice> DetectSerialDevices(SystemFiles& fs);

// True when device (any path that leads to it) is a ttyS port with no UART behind it: opening
// it succeeds, and nothing is ever sent or received.
bool NoUartBehind(SystemFiles& fs, const std::string& device);

// The short name of what a port leads to: the device's name below /dev (ttyUSB0 found through a
// by-id name or a link, pts/3), HOST:PORT of a network address, else the path's last part.
std::string ShortDeviceName(SystemFiles& fs, const std::string& target);

}  // namespace qx
