/*
 * Opens a numbered port either as a local tty through QSerialPort or, when the path or its
 * symbolic link's target reads as a network port address, through a QtNetworkPort made on first
 * use, and sends every later call to whichever of the two is open. open turns the number into a
 * path; openDevice closes what was open, checks the line settings, the device's presence and its
 * UART, applies the settings and opens, turning each failure into a PortOpenResult cause and text.
 * Port signals arrive through ctx_. Read, write and resource errors hand the close and the lost
 * handler to loss_.report.
 */
#include "platform/qt/qt_serial_port.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QMetaObject>
#include <algorithm>
#include <climits>
#include <filesystem>
#include <system_error>

#include "platform/qt/qt_system_files.h"
#include "platform/qt/qt_text.h"
#include "ports/com_ports.h"
#include "ports/serial_devices.h"

namespace qx {
// The error code alone decides Missing; for permission and other errors the message words decide,
// matched case-insensitively. Example: PermissionError with "Device or resource busy" gives Busy,
// while "Permission denied" gives PermissionDenied.
PortOpenResult::Cause PortOpenCause(QSerialPort::SerialPortError e, const QString& text) {
  const auto has = [&text](const char* words) {
    return text.contains(QLatin1String(words), Qt::CaseInsensitive);
  };
  switch (e) {
    case QSerialPort::DeviceNotFoundError:
      return PortOpenResult::Cause::Missing;
    case QSerialPort::PermissionError:
      // QSerialPort reports EBUSY and its lock file held by another opener ("... while locking
      // the device") as permission errors; only the words tell them from EACCES. A lock file
      // that cannot be made at all is a fault of the lock folder, not of the user's rights.
      if (has("busy") || has("locking the device")) return PortOpenResult::Cause::Busy;
      // Tested only after the line above, because "locking the device" also contains "lock".
      if (has("lock")) return PortOpenResult::Cause::Other;
      return PortOpenResult::Cause::PermissionDenied;
    default:
      // Outside not-found and permission errors, only the word "busy" picks Busy; anything else is
      // Other.
      return has("busy") ? PortOpenResult::Cause::Busy : PortOpenResult::Cause::Other;
  }
}

std::optional<QtLineSettings> ToQtLineSettings(const LineSettings& settings) {
  if (settings.baud <= 0 || settings.data_bits < 5 || settings.data_bits > 8) return std::nullopt;
  QtLineSettings s;
  s.baud = settings.baud;
  switch (settings.parity) {
    case Parity::None:
      s.parity = QSerialPort::NoParity;
      break;
    case Parity::Odd:
      s.parity = QSerialPort::OddParity;
      break;
    case Parity::Even:
      s.parity = QSerialPort::EvenParity;
      break;
    case Parity::Mark:
      s.parity = QSerialPort::MarkParity;
      break;
    case Parity::Space:
      s.parity = QSerialPort::SpaceParity;
      break;
  }
  // A plain cast works because QSerialPort's Data5 to Data8 have the values 5 to 8, and the check
  // at the top keeps data_bits in that range.
  s.data_bits = static_cast<QSerialPort::DataBits>(settings.data_bits);
  switch (settings.stop_bits) {
    case StopBits::One:
      s.stop_bits = QSerialPort::OneStop;
      break;
    case StopBits::OneAndHalf:
      s.stop_bits = QSerialPort::OneAndHalfStop;
      break;
    case StopBits::Two:
      s.stop_bits = QSerialPort::TwoStop;
      break;
  }
  return s;
}

QtSerialPort::QtSerialPort(std::vector<std::string> link_dirs,
                           QtNetworkPort::Timeouts network_timeouts, TlsFiles tls_files)
    : link_dirs_(std::move(link_dirs)),
      network_timeouts_(network_timeouts),
      tls_files_(std::move(tls_files)) {
  // The port holds no more than one chunk unread: past it, reading from the device waits until
  // the receive step takes some, and one step never takes more than a chunk.
  port_.setReadBufferSize(static_cast<qint64>(kPortInputChunk));
  // Both connections use ctx_ as their context, so they end when ctx_ is destroyed.
  QObject::connect(&port_, &QSerialPort::errorOccurred, &ctx_,
                   [this](QSerialPort::SerialPortError e) { portError(e); });
  QObject::connect(&port_, &QSerialPort::readyRead, &ctx_, [this] {
    // A copy is called, so the handler stays alive even if it sets a new one while it runs.
    if (auto h = ready_read_) h();
  });
}

QtSerialPort::~QtSerialPort() {
  // Cutting the connections first means closing the port during destruction cannot reach portError
  // or the handlers.
  QObject::disconnect(&port_, nullptr, &ctx_, nullptr);
  if (port_.isOpen()) port_.close();
}

std::string ComDevicePath(const std::vector<std::string>& link_dirs, int port_number) {
  QtSystemFiles files;
  return FindComName(files, link_dirs, port_number).path;
}

std::string QtSerialPort::devicePath(int port_number) const {
  return ComDevicePath(link_dirs_, port_number);
}

// The forwarding lambdas read this object's handler members each time an event fires, so a handler
// set after the network port was made still receives its events.
QtNetworkPort& QtSerialPort::network() {
  if (!net_) {
    net_ = std::make_unique<QtNetworkPort>(network_timeouts_, tls_files_);
    net_->onLost([this] {
      if (auto h = lost_) h();
    });
    net_->onReadyRead([this] {
      if (auto h = ready_read_) h();
    });
    net_->onNegotiation([this](char direction, const std::string& what) {
      if (negotiation_) negotiation_(direction, what);
    });
    net_->onTlsSession([this](const std::string& what) {
      if (tls_session_) tls_session_(what);
    });
  }
  return *net_;
}

void QtSerialPort::onNegotiation(std::function<void(char, const std::string&)> h) {
  negotiation_ = std::move(h);
}

PortOpenResult QtSerialPort::open(int port_number, const LineSettings& settings) {
  const std::string path = devicePath(port_number);
  // A symbolic link may hold any text: COMn -> rfc2217://host:4001 names a port on the network.
  std::error_code ec;
  const std::filesystem::path target = std::filesystem::read_symlink(path, ec);
  // read_symlink sets ec for a path that is not a link or does not exist; both cases open the path
  // itself and leave the kernel to follow any ordinary link.
  if (!ec && net::LooksLikePortUrl(target.string())) return openDevice(target.string(), settings);
  return openDevice(path, settings);
}

PortOpenResult QtSerialPort::openDevice(const std::string& device_path,
                                        const LineSettings& settings) {
  // One open replaces the last, whether that was a network port or a tty.
  close();
  // Kept even when the open fails; openName() shows it only while something is open.
  open_name_ = device_path;
  // A network address skips every tty check below and returns the network port's own result.
  if (net::LooksLikePortUrl(device_path)) return network().open(device_path, settings);
  PortOpenResult r;
  r.device = device_path;
  const auto line = ToQtLineSettings(settings);
  if (!line) {
    r.cause = PortOpenResult::Cause::Other;
    r.detail = "invalid line settings \"" + FormatLineSettings(settings) + "\"";
    return r;
  }
  const QString device = qtc::path(r.device);
  const QFileInfo fi(device);
  if (!fi.exists()) {
    r.cause = PortOpenResult::Cause::Missing;
    r.detail = "No such file or directory";
    if (fi.isSymLink()) r.detail += "; it links to " + qtc::pathBytes(fi.symLinkTarget());
    return r;
  }
  // A ttyS port whose UART type is unknown opens without complaint and leads nowhere.
  if (QtSystemFiles files; NoUartBehind(files, r.device)) {
    r.cause = PortOpenResult::Cause::NoUart;
    r.detail = "the system found no UART at this port (its type is unknown)";
    return r;
  }
  // port_ is reused across opens, so its name and settings are set again each time, before the
  // open.
  port_.setPortName(device);
  if (!port_.setBaudRate(line->baud) || !port_.setParity(line->parity) ||
      !port_.setDataBits(line->data_bits) || !port_.setStopBits(line->stop_bits) ||
      !port_.setFlowControl(QSerialPort::NoFlowControl)) {
    r.cause = PortOpenResult::Cause::Other;
    r.detail = qtc::bytes(port_.errorString());
    // Clearing the error keeps it from showing in a later call.
    port_.clearError();
    return r;
  }
  if (!port_.open(QIODevice::ReadWrite)) {
    r.cause = PortOpenCause(port_.error(), port_.errorString());
    r.detail = qtc::bytes(port_.errorString());
    // The device's group is returned only for a refusal of rights, so the caller can name the
    // group that owns the device.
    if (r.cause == PortOpenResult::Cause::PermissionDenied) r.group = qtc::bytes(fi.group());
    port_.clearError();
    return r;
  }
  // Drops bytes left over in the driver from before this open, in both directions.
  port_.clear(QSerialPort::AllDirections);
  loss_.opened();
  r.ok = true;
  return r;
}

// Each step tolerates a closed port, so this may run at any time; openDevice calls it first.
void QtSerialPort::close() {
  if (net_) net_->close();
  loss_.closed();
  if (port_.isOpen()) port_.close();
  port_.clearError();
}

// A network port that was made but is closed defers to the tty.
bool QtSerialPort::isOpen() const { return onNetwork() || port_.isOpen(); }

std::size_t QtSerialPort::inBufferCount() {
  if (onNetwork()) return net_->inBufferCount();
  return port_.isOpen() ? static_cast<std::size_t>(port_.bytesAvailable()) : 0;
}

void QtSerialPort::discardInput() {
  if (onNetwork()) return net_->discardInput();
  if (port_.isOpen()) port_.clear(QSerialPort::Input);
}

Bytes QtSerialPort::input() {
  if (onNetwork()) return net_->input();
  if (!port_.isOpen()) return {};
  const QByteArray data = port_.readAll();
  return Bytes(data.begin(), data.end());
}

void QtSerialPort::output(const Bytes& data) {
  if (onNetwork()) return net_->output(data);
  if (!port_.isOpen() || data.empty()) return;
  port_.write(reinterpret_cast<const char*>(data.data()), static_cast<qint64>(data.size()));
  port_.flush();
}

// Waits in slices of the time left until nothing is left to write, the port closes, a wait fails
// or timeout_ms runs out. Returns true when nothing remains or the port is closed. Example: with
// timeout_ms 500 and 200 ms gone, the next wait takes at most 300 ms.
bool QtSerialPort::drain(std::uint32_t timeout_ms) {
  if (onNetwork()) return net_->drain(timeout_ms);
  QElapsedTimer elapsed;
  elapsed.start();
  while (port_.isOpen() && port_.bytesToWrite() > 0) {
    const qint64 left = static_cast<qint64>(timeout_ms) - elapsed.elapsed();
    if (left <= 0) break;
    // Blocks in poll() on the port alone; no window event runs meanwhile.
    if (!port_.waitForBytesWritten(static_cast<int>(std::min<qint64>(left, INT_MAX)))) break;
  }
  return !port_.isOpen() || port_.bytesToWrite() == 0;
}

// An error while opening is reported by openDevice through error(); only these three, on an open
// port, count as the port lost.
void QtSerialPort::portError(QSerialPort::SerialPortError e) {
  if (e != QSerialPort::ReadError && e != QSerialPort::WriteError &&
      e != QSerialPort::ResourceError)
    return;
  if (!port_.isOpen()) return;
  // Not inside the error signal: QSerialPort is still at work in its own call.
  loss_.report(ctx_, [this] {
    // Checked again because close() or a new open may have run before the queued call.
    if (port_.isOpen()) port_.close();
    port_.clearError();
    if (auto h = lost_) h();
  });
}

}  // namespace qx
