#pragma once
// A receiver's serial port on a serial server, reached over the network: raw TCP
// (tcp://HOST:PORT) or Telnet with COM port control (rfc2217://HOST:PORT), either of them also
// inside TLS (tcp+tls://, rfc2217+tls://). Connects out only.

#include <QElapsedTimer>
#include <QObject>
#include <QTcpSocket>
#include <functional>
#include <memory>
#include <string>

#include "link/flood_meter.h"
#include "net/telnet_codec.h"
#include "platform/qt/qt_queued_loss.h"
#include "platform/qt/qt_tls.h"
#include "platform/qt/tls_client.h"
#include "platform/services.h"

namespace qx {

// The same operations as the serial port, on a TCP connection. Waits while opening run a local
// event loop that leaves user input queued (the window keeps painting, no click re-enters it);
// it needs only the thread's event dispatcher, so it works in a worker thread that runs no loop
// of its own. Received bytes reach the buffer while events are processed or when the buffer is
// asked for, a bounded chunk at a time (kPortInputChunk): what the buffer has no room for waits
// in the socket, whose own buffer is bounded too, and then in the system, which holds the peer
// back. A peer that sends more than a reply holds while the port opens fails the open (Flood).
// A connection that drops (server stopped, network gone) closes the port from a
// queued call and onLost runs once, as for an adapter pulled.
//
// A +tls address puts a TLS client (tls::TlsClient, which loads the TLS library then, so that
// clear ports never load it) between the socket and the rest: the certificate files are checked
// before connecting, and the handshake, with the server's certificate verified against the CA
// and the host of the address, ends before the first byte of Telnet or of the receiver's
// protocol. There is no way back to clear text.
class QtNetworkPort {
 public:
  struct Timeouts {
    int connect_ms = 5000;    // name lookup and TCP connection
    int negotiate_ms = 3000;  // COM port control: the option and the answers to the settings
    // Raw TCP: how long a new connection is watched for a server that closes it at once (busy).
    int settle_ms = 150;
    int handshake_ms = 5000;  // +tls: the TLS handshake, once connected
  };
  explicit QtNetworkPort(Timeouts timeouts, TlsFiles tls_files = {});
  QtNetworkPort() : QtNetworkPort(Timeouts{}) {}
  ~QtNetworkPort();
  QtNetworkPort(const QtNetworkPort&) = delete;
  QtNetworkPort& operator=(const QtNetworkPort&) = delete;

  // Connects to the address in url (tcp://, rfc2217:// or their +tls forms); with rfc2217 the
  // server must confirm every line setting. Input that came before the connection was ready is
  // discarded.
  PortOpenResult open(const std::string& url, const LineSettings& settings);
  void close();
  bool isOpen() const;
  std::size_t inBufferCount();
  void discardInput();
  Bytes input();
  void output(const Bytes& data);
  // Waits in poll on the socket alone until every byte is handed to the network, or timeout_ms.
  bool drain(std::uint32_t timeout_ms);
  void onLost(std::function<void()> h) { lost_ = std::move(h); }
  void onReadyRead(std::function<void()> h) { ready_read_ = std::move(h); }
  // On rfc2217:// ports, each Telnet command sent ('>') or received ('<'), in words (the
  // option negotiation and the COM port control settings and answers); data is not reported.
  void onNegotiation(std::function<void(char direction, const std::string& what)> h) {
    negotiation_ = std::move(h);
  }
  // On +tls ports, the session once per connection: TLS version, cipher, server certificate.
  void onTlsSession(std::function<void(const std::string& what)> h) { tls_session_ = std::move(h); }

 private:
  // Writes Telnet bytes of the client's own (negotiation, answers) and reports them.
  void sendTelnet(const Bytes& bytes);
  void report(char direction, net::TelnetTrace& trace, const std::uint8_t* p, std::size_t n);
  // Takes what the socket holds (a chunk at most, and no more than the buffer has room for),
  // decodes it, answers the server's negotiations. While a TLS handshake is under way, drives
  // it instead.
  void pull();
  // Up to room bytes of the server's data: from the socket, or through TLS.
  Bytes receive(std::size_t room);
  // Writes bytes of the connection (through TLS on a +tls port).
  void transmit(const std::uint8_t* data, std::size_t n);
  // Moves a chunk of what the socket holds into the TLS client.
  void takeCiphertext();
  // Hands what TLS has for the server to the socket.
  void sendTls();
  // Feeds the socket's ciphertext to the TLS client and moves the handshake on.
  void driveHandshake();
  // Input waiting in the socket or, decrypted or not, in the TLS client.
  bool moreWaiting() const;
  // The socket's readyRead: takes input and tells the caller; input left in the socket is taken
  // from a queued call, so that other events run in between.
  void readable();
  void connectionGone();
  // Runs a local event loop until done() or the deadline; false on the deadline.
  bool waitUntil(const std::function<bool()>& done, int ms);
  PortOpenResult fail(PortOpenResult r, PortOpenResult::Cause cause, std::string detail);
  std::string closedByServer() const;

  Timeouts timeouts_;
  TlsFiles tls_files_;
  std::unique_ptr<QTcpSocket> socket_;
  std::unique_ptr<tls::TlsClient> tls_;        // on a +tls port
  std::unique_ptr<net::TelnetClient> telnet_;  // null on raw TCP
  Bytes in_;
  bool open_ = false;
  bool opening_ = false;
  bool ready_pending_ = false;
  bool in_drain_ = false;      // inside drain's wait, which may read the socket
  bool more_pending_ = false;  // a queued readable() is on its way
  FloodMeter opening_input_;   // what came while the port opened
  QElapsedTimer opening_clock_;
  QueuedLoss loss_;
  std::function<void()> lost_;
  std::function<void()> ready_read_;
  std::function<void(char, const std::string&)> negotiation_;
  std::function<void(const std::string&)> tls_session_;
  net::TelnetTrace sent_trace_, received_trace_;  // reset with each connection
  QObject ctx_;  // declared last: its connections and queued calls end before the socket goes
};

}  // namespace qx
