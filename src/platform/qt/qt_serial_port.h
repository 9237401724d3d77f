#pragma once
// The PC serial port on QSerialPort.

#include <QObject>
#include <QSerialPort>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/qt/qt_network_port.h"
#include "platform/qt/qt_queued_loss.h"
#include "platform/services.h"

namespace qx {

// Line settings in QSerialPort's terms. Nothing for a baud rate below 1 or data bits outside 5
// to 8.
struct QtLineSettings {
  qint32 baud = 0;
  QSerialPort::Parity parity = QSerialPort::NoParity;
  QSerialPort::DataBits data_bits = QSerialPort::Data8;
  QSerialPort::StopBits stop_bits = QSerialPort::OneStop;
};
std::optional<QtLineSettings> ToQtLineSettings(const LineSettings& settings);

// Why QSerialPort::open failed, from its error code and text.
PortOpenResult::Cause PortOpenCause(QSerialPort::SerialPortError e, const QString& text);

// The device of port n: "<dir>/COMn" of the first of link_dirs where that name exists (a link to a
// device, or a device; a broken link counts, so its open reports the missing target), else
// /dev/ttyS<n-1>.
std::string ComDevicePath(const std::vector<std::string>& link_dirs, int port_number);

// Port n is the device "<dir>/COMn" of the first of the link directories where that name exists
// (a link to a device, or a device), else /dev/ttyS<n-1>. Opening takes QSerialPort's lock file for
// the path, so a second opener of the same name is refused even where the tty's exclusive mode is
// not (root). Received bytes reach the buffer while the event loop runs. A read, write or resource
// error on an open port counts as the port gone: it is closed from a queued call and onLost runs
// once.
//
// A serial server's port on the network is opened by its address (tcp://HOST:PORT,
// rfc2217://HOST:PORT, and their +tls forms) given to openDevice, or through a COMn that is a
// symbolic link whose target is such an address; it is then a QtNetworkPort, and every call goes to
// whichever of the two is open.
class QtSerialPort : public SerialPort {
 public:
  // link_dirs: where COMn names are looked for, in order (the per-user folder, then the
  // program directory).
  // tls_files: the certificate files of +tls ports (empty paths: the default files).
  explicit QtSerialPort(std::vector<std::string> link_dirs,
                        QtNetworkPort::Timeouts network_timeouts = {}, TlsFiles tls_files = {});
  explicit QtSerialPort(std::string program_dir)
      : QtSerialPort(std::vector<std::string>{std::move(program_dir)}) {}
  ~QtSerialPort() override;
  QtSerialPort(const QtSerialPort&) = delete;
  QtSerialPort& operator=(const QtSerialPort&) = delete;

  PortOpenResult open(int port_number, const LineSettings& settings) override;
  PortOpenResult openDevice(const std::string& device, const LineSettings& settings) override;
  void close() override;
  bool isOpen() const override;
  std::size_t inBufferCount() override;
  void discardInput() override;
  Bytes input() override;
  void output(const Bytes& data) override;
  bool drain(std::uint32_t timeout_ms) override;
  void onLost(std::function<void()> h) override { lost_ = std::move(h); }
  void onReadyRead(std::function<void()> h) override { ready_read_ = std::move(h); }
  // The Telnet negotiation of network ports opened after this call (QtNetworkPort's).
  void onNegotiation(std::function<void(char direction, const std::string& what)> h);
  // The TLS session of +tls ports opened after this call, once per connection.
  void onTlsSession(std::function<void(const std::string& what)> h) { tls_session_ = std::move(h); }

  std::string devicePath(int port_number) const;
  // The device path or address the port has open now; empty while closed.
  std::string openName() const { return isOpen() ? open_name_ : std::string(); }

 private:
  void portError(QSerialPort::SerialPortError e);
  // The network port, made at its first use (in the thread that uses it).
  QtNetworkPort& network();
  bool onNetwork() const { return net_ && net_->isOpen(); }

  std::vector<std::string> link_dirs_;
  std::string open_name_;
  QtNetworkPort::Timeouts network_timeouts_;
  TlsFiles tls_files_;
  std::unique_ptr<QtNetworkPort> net_;
  QSerialPort port_;
  std::function<void()> lost_;
  std::function<void()> ready_read_;
  std::function<void(char, const std::string&)> negotiation_;
  std::function<void(const std::string&)> tls_session_;
  QueuedLoss loss_;
  QObject ctx_;  // declared last: its connections and queued calls end before the port goes
};

}  // namespace qx
