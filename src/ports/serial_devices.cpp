#include "ports/serial_devices.h"

#include <map>

#include "net/telnet_codec.h"

namespace qx {

namespace {

const std::string kTtyClass = "/sys/class/tty/";
const std::string kById = "/dev/serial/by-id";

std::string lastPart(const std::string& path) {
  const auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string parentOf(const std::string& path) {
  const auto slash = path.find_last_of('/');
  return slash == std::string::npos || slash == 0 ? std::string("/") : path.substr(0, slash);
}

bool isTtyS(const std::string& name) {
  if (name.size() < 5 || name.compare(0, 4, "ttyS") != 0) return false;
  for (std::size_t i = 4; i < name.size(); ++i)
    if (name[i] < '0' || name[i] > '9') return false;
  return true;
}

// The USB device above a tty's hardware: the first folder upwards with an idVendor attribute
// (an adapter's tty hangs below its interface, the interface below the device).
void readUsb(SystemFiles& fs, const std::string& hardware, SerialDevice& d) {
  std::string dir = hardware;
  for (int up = 0; up < 4 && dir.size() > 1; ++up, dir = parentOf(dir)) {
    const auto vendor = fs.readText(dir + "/idVendor");
    if (!vendor) continue;
    d.usb = true;
    d.vendor_id = *vendor;
    d.product_id = fs.readText(dir + "/idProduct").value_or("");
    d.maker = fs.readText(dir + "/manufacturer").value_or("");
    d.model = fs.readText(dir + "/product").value_or("");
    d.serial = fs.readText(dir + "/serial").value_or("");
    return;
  }
}

}  // namespace

std::string SerialDevice::description() const {
  if (!usb) return "built-in serial port";
  std::string s = maker;
  if (!model.empty()) s += (s.empty() ? "" : " ") + model;
  if (s.empty()) s = "USB serial adapter " + vendor_id + ":" + product_id;
  if (!serial.empty()) s += ", serial " + serial;
  return s;
}

std::vector<SerialDevice> DetectSerialDevices(SystemFiles& fs) {
  // by-id names by the device they lead to; the first in name order when several do.
  std::map<std::string, std::string> by_id;
  for (const std::string& name : fs.list(kById)) {
    const std::string path = kById + "/" + name;
    if (const auto real = fs.realPath(path)) by_id.emplace(*real, path);
  }
  std::vector<SerialDevice> out;
  for (const std::string& name : fs.list(kTtyClass)) {
    const auto hardware = fs.realPath(kTtyClass + name + "/device");
    if (!hardware) continue;  // a virtual terminal, a pseudo-terminal: no hardware
    if (isTtyS(name) && fs.readText(kTtyClass + name + "/type").value_or("0") == "0") continue;
    SerialDevice d;
    d.kernel_name = name;
    d.device = "/dev/" + name;
    const auto real = fs.realPath(d.device);
    if (const auto it = by_id.find(real.value_or(d.device)); it != by_id.end())
      d.by_id = it->second;
    readUsb(fs, *hardware, d);
    out.push_back(std::move(d));
  }
  return out;
}

bool NoUartBehind(SystemFiles& fs, const std::string& device) {
  const auto real = fs.realPath(device);
  if (!real || real->compare(0, 5, "/dev/") != 0) return false;
  const std::string name = real->substr(5);
  if (!isTtyS(name)) return false;
  // No sysfs to ask: nothing known, nothing claimed.
  const auto type = fs.readText(kTtyClass + name + "/type");
  return type && *type == "0";
}

std::string ShortDeviceName(SystemFiles& fs, const std::string& target) {
  if (target.empty()) return {};
  if (net::LooksLikePortUrl(target)) {
    const std::string scheme_end = "://";
    return target.substr(target.find(scheme_end) + scheme_end.size());
  }
  // ttyUSB0, pts/3: the device's name below /dev.
  if (const auto real = fs.realPath(target))
    return real->compare(0, 5, "/dev/") == 0 ? real->substr(5) : lastPart(*real);
  return lastPart(target);
}

}  // namespace qx
