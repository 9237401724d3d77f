#include "platform/qt/qt_network_port.h"

#if defined(__linux__)
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#endif

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMetaObject>
#include <QTimer>
#include <algorithm>
#include <climits>

#include "platform/qt/qt_text.h"

namespace qx {
namespace {

// A dead server or a cut cable shows after about 10 + 3 * 5 seconds of silence, not after the
// system's default of two hours.
void keepAliveSoon(QTcpSocket& s) {
  s.setSocketOption(QAbstractSocket::KeepAliveOption, 1);
#if defined(__linux__)
  const qintptr fd = s.socketDescriptor();
  if (fd < 0) return;
  const int idle = 10, interval = 5, count = 3;
  ::setsockopt(static_cast<int>(fd), IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle);
  ::setsockopt(static_cast<int>(fd), IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval);
  ::setsockopt(static_cast<int>(fd), IPPROTO_TCP, TCP_KEEPCNT, &count, sizeof count);
#endif
}

// Acknowledges what came at once instead of up to 40 ms later. A server that sends two small
// writes in a row without TCP_NODELAY (ser2net's answer to a line setting, then the data) holds
// the second until the first is acknowledged; a delayed acknowledgement would stall it. Linux
// leaves quick-ack mode on its own, so it is asked again after every read.
void ackAtOnce(QTcpSocket& s) {
#if defined(__linux__) && defined(TCP_QUICKACK)
  const qintptr fd = s.socketDescriptor();
  if (fd < 0) return;
  const int on = 1;
  ::setsockopt(static_cast<int>(fd), IPPROTO_TCP, TCP_QUICKACK, &on, sizeof on);
#else
  (void)s;
#endif
}

// How much of what comes while the port opens is kept to be read (a busy server's words).
constexpr std::size_t kOpeningKept = 512;

bool containsWords(const std::string& text, const char* words) {
  return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()))
      .contains(QLatin1String(words), Qt::CaseInsensitive);
}

}  // namespace

QtNetworkPort::QtNetworkPort(Timeouts timeouts, TlsFiles tls_files)
    : timeouts_(timeouts),
      tls_files_(std::move(tls_files)),
      socket_(std::make_unique<QTcpSocket>()) {
  QObject::connect(socket_.get(), &QTcpSocket::readyRead, &ctx_, [this] { readable(); });
  QObject::connect(socket_.get(), &QTcpSocket::disconnected, &ctx_, [this] { connectionGone(); });
  QObject::connect(socket_.get(), &QTcpSocket::errorOccurred, &ctx_,
                   [this](QAbstractSocket::SocketError) {
                     if (socket_->state() != QAbstractSocket::ConnectedState) connectionGone();
                   });
}

void QtNetworkPort::readable() {
  const std::size_t before = in_.size();
  pull();
  if (!open_ || in_.size() == before) return;
  if (!in_drain_) {
    if (auto h = ready_read_) h();
  } else if (!ready_pending_) {
    // drain's wait reads the socket too, inside a port call: tell the caller afterwards.
    ready_pending_ = true;
    QMetaObject::invokeMethod(
        &ctx_,
        [this] {
          ready_pending_ = false;
          if (open_ && !in_.empty())
            if (auto h = ready_read_) h();
        },
        Qt::QueuedConnection);
  }
  // The socket signals only what it reads from the system anew: input it still holds, and the
  // buffer has room for, is taken a chunk later, after the events waiting meanwhile.
  if (open_ && !more_pending_ && moreWaiting() && in_.size() < kPortInputChunk) {
    more_pending_ = true;
    QMetaObject::invokeMethod(
        &ctx_,
        [this] {
          more_pending_ = false;
          readable();
        },
        Qt::QueuedConnection);
  }
}

QtNetworkPort::~QtNetworkPort() {
  QObject::disconnect(socket_.get(), nullptr, &ctx_, nullptr);
  socket_->abort();
}

bool QtNetworkPort::waitUntil(const std::function<bool()>& done, int ms) {
  QDeadlineTimer deadline(ms);
  while (!done()) {
    const qint64 left = deadline.remainingTime();
    if (left == 0) return false;
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    // Every change of the socket ends this round; the caller's condition decides.
    QObject::connect(socket_.get(), &QTcpSocket::connected, &loop, &QEventLoop::quit);
    QObject::connect(socket_.get(), &QTcpSocket::readyRead, &loop, &QEventLoop::quit);
    QObject::connect(socket_.get(), &QTcpSocket::disconnected, &loop, &QEventLoop::quit);
    QObject::connect(socket_.get(), &QTcpSocket::errorOccurred, &loop, &QEventLoop::quit);
    timer.start(static_cast<int>(std::min<qint64>(left, INT_MAX)));
    // Timers and painting go on; clicks and keys wait until the port is open or has failed.
    loop.exec(QEventLoop::ExcludeUserInputEvents);
  }
  return true;
}

PortOpenResult QtNetworkPort::fail(PortOpenResult r, PortOpenResult::Cause cause,
                                   std::string detail) {
  socket_->abort();
  telnet_.reset();
  tls_.reset();
  in_.clear();
  opening_ = false;
  r.cause = cause;
  r.detail = std::move(detail);
  return r;
}

std::string QtNetworkPort::closedByServer() const {
  const std::string said = net::PrintableText(in_);
  return said.empty() ? std::string("the server closed the connection at once")
                      : "the server closed the connection at once, saying \"" + said + "\"";
}

PortOpenResult QtNetworkPort::open(const std::string& url, const LineSettings& settings) {
  close();
  PortOpenResult r;
  r.device = url;
  const auto address = net::ParsePortUrl(url);
  if (!address)
    return fail(r, PortOpenResult::Cause::Other,
                "not a network port address: write tcp://HOST:PORT or rfc2217://HOST:PORT, or "
                "tcp+tls:// and rfc2217+tls:// for the same inside TLS (an IPv6 address in "
                "brackets: tcp://[::1]:4001)");

  // +tls: the certificate files are checked before anything goes on the network.
  if (address->tls) {
    tls::Failure why;
    tls_ = tls::TlsClient::Create(ResolveTlsFiles(tls_files_), why);
    if (!tls_) return fail(r, why.cause, why.detail);
  }

  opening_ = true;
  opening_input_.start(0);
  opening_clock_.start();
  // The socket holds no more than one chunk unread; past it the system holds the peer back.
  socket_->setReadBufferSize(static_cast<qint64>(kPortInputChunk));
  socket_->setSocketOption(QAbstractSocket::LowDelayOption, 1);
  socket_->connectToHost(QString::fromStdString(address->host), address->port);
  const bool connected = waitUntil(
      [this] {
        return socket_->state() == QAbstractSocket::ConnectedState ||
               socket_->state() == QAbstractSocket::UnconnectedState;
      },
      timeouts_.connect_ms);
  if (!connected)
    return fail(r, PortOpenResult::Cause::TimedOut,
                "no connection within " + std::to_string(timeouts_.connect_ms / 1000) + " s");
  if (socket_->state() != QAbstractSocket::ConnectedState) {
    const std::string words = qtc::bytes(socket_->errorString());
    switch (socket_->error()) {
      case QAbstractSocket::ConnectionRefusedError:
        return fail(r, PortOpenResult::Cause::Refused, words);
      case QAbstractSocket::HostNotFoundError:
        return fail(r, PortOpenResult::Cause::HostNotFound, words);
      case QAbstractSocket::SocketTimeoutError:
        return fail(r, PortOpenResult::Cause::TimedOut, words);
      default:
        return fail(r, PortOpenResult::Cause::Other, words);
    }
  }
  if (tls_) {
    // The handshake starts as soon as the connection stands, before any other byte.
    tls_->start(address->host);
    sendTls();
    const bool finished = waitUntil(
        [this] {
          driveHandshake();
          return tls_->handshakeDone() || tls_->failed() ||
                 socket_->state() != QAbstractSocket::ConnectedState;
        },
        timeouts_.handshake_ms);
    if (!finished)
      return fail(r, PortOpenResult::Cause::TlsTimedOut,
                  "The server took the connection but did not finish the TLS handshake within " +
                      std::to_string(timeouts_.handshake_ms / 1000) + " s.");
    if (!tls_->handshakeDone()) {
      const tls::Failure f = tls_->failure(socket_->state() != QAbstractSocket::ConnectedState);
      return fail(r, f.cause, f.detail);
    }
    if (auto h = tls_session_) h(tls_->describe());
  }
  socket_->setSocketOption(QAbstractSocket::LowDelayOption, 1);
  keepAliveSoon(*socket_);
  ackAtOnce(*socket_);

  const auto gone = [this] {
    return socket_->state() != QAbstractSocket::ConnectedState || (tls_ && tls_->closed());
  };
  // Before anything is sent, a receiver says nothing and a serial server little more than its
  // answers: more than a reply holds is a peer that is neither (a stream, a chatty service).
  const auto flooding = [this] { return opening_input_.flooded(); };
  const auto refusedByServer = [&]() {
    // A serial server that serves one client at a time tells a second one so, then hangs up.
    if (containsWords(net::PrintableText(in_, 200), "in use") ||
        containsWords(net::PrintableText(in_, 200), "busy"))
      return fail(r, PortOpenResult::Cause::Busy, closedByServer());
    // Over TLS 1.3 a server that refuses the client certificate (or its absence) can only
    // close the connection after the handshake.
    if (tls_ && in_.empty()) {
      const tls::Failure f = tls_->closedAfterHandshake();
      return fail(r, f.cause, f.detail);
    }
    return fail(r, PortOpenResult::Cause::Other, closedByServer());
  };
  if (address->kind == net::PortUrl::Kind::Rfc2217) {
    telnet_ = std::make_unique<net::TelnetClient>(true, settings);
    sent_trace_ = {};
    received_trace_ = {};
    sendTelnet(telnet_->start());
    const bool answered = waitUntil(
        [&] {
          pull();
          return gone() || flooding() || telnet_->setup() != net::TelnetClient::Setup::Waiting;
        },
        timeouts_.negotiate_ms);
    if (flooding()) return fail(r, PortOpenResult::Cause::Flood, opening_input_.reason());
    if (gone()) return refusedByServer();
    if (!answered)
      return fail(r, PortOpenResult::Cause::TimedOut,
                  "the server took the connection but did not confirm the line settings " +
                      FormatLineSettings(settings) + " within " +
                      std::to_string(timeouts_.negotiate_ms / 1000) +
                      " s (RFC 2217); if it is a raw TCP port, use tcp:// instead");
    if (telnet_->setup() != net::TelnetClient::Setup::Done)
      return fail(r, PortOpenResult::Cause::Protocol, telnet_->problem());
  } else {
    // Raw TCP: nothing to negotiate; a busy server hangs up at once.
    waitUntil(
        [&] {
          pull();
          return gone() || flooding();
        },
        timeouts_.settle_ms);
    if (flooding()) return fail(r, PortOpenResult::Cause::Flood, opening_input_.reason());
    if (gone()) return refusedByServer();
  }
  // What arrived before the port was ready belongs to an earlier client or to no one.
  pull();
  in_.clear();
  opening_ = false;
  open_ = true;
  loss_.opened();
  r.ok = true;
  return r;
}

void QtNetworkPort::pull() {
  if (tls_ && !tls_->handshakeDone()) {
    driveHandshake();
    return;
  }
  // While opening, input is only looked at (answers, a busy server's words) and then dropped,
  // so a chunk is always taken; once open, no more than the buffer has room for.
  const std::size_t room =
      opening_ ? kPortInputChunk : kPortInputChunk - std::min(in_.size(), kPortInputChunk);
  if (room == 0 || !moreWaiting()) return;
  const Bytes got = receive(room);
  const std::uint8_t* p = got.data();
  const std::size_t n = got.size();
  if (n == 0) return;
  if (!telnet_) {
    in_.insert(in_.end(), p, p + n);
  } else {
    report('<', received_trace_, p, n);
    Bytes reply;
    telnet_->receive(p, n, in_, reply);
    // A peer that does not read what it is answered gets no more answers than one chunk holds.
    if (!reply.empty() && socket_->bytesToWrite() < static_cast<qint64>(kPortInputChunk))
      sendTelnet(reply);
  }
  if (opening_) {
    opening_input_.add(n, static_cast<std::uint32_t>(opening_clock_.elapsed()));
    // What came before the port is ready is dropped at the end; its start is kept for the words
    // of a server that hangs up (busy).
    if (in_.size() > kOpeningKept) in_.resize(kOpeningKept);
  }
}

Bytes QtNetworkPort::receive(std::size_t room) {
  Bytes out;
  if (!tls_) {
    const QByteArray got = socket_->read(static_cast<qint64>(room));
    ackAtOnce(*socket_);
    out.assign(got.begin(), got.end());
    return out;
  }
  for (;;) {
    tls_->advance(out, room);
    if (out.size() >= room || tls_->closed() || socket_->bytesAvailable() <= 0 ||
        tls_->buffered() >= kPortInputChunk)
      break;
    takeCiphertext();
  }
  // What the records asked back (a key update) goes out.
  sendTls();
  // The server ended the session: the connection is over, as when it hangs up (closed from a
  // queued call once open; an opening sees it at once).
  if (tls_->closed()) connectionGone();
  return out;
}

void QtNetworkPort::driveHandshake() {
  if (!tls_) return;
  // A chunk of ciphertext at most waits in the client; what the socket still holds is taken
  // once the handshake has used it (records are far smaller than a chunk).
  while (!tls_->handshakeDone() && !tls_->failed()) {
    while (socket_->bytesAvailable() > 0 && tls_->buffered() < kPortInputChunk) takeCiphertext();
    const std::size_t before = tls_->buffered();
    Bytes none;
    tls_->advance(none, 0);
    sendTls();
    if (socket_->bytesAvailable() <= 0 || tls_->buffered() >= before) break;
  }
}

void QtNetworkPort::takeCiphertext() {
  const QByteArray got = socket_->read(static_cast<qint64>(kPortInputChunk));
  ackAtOnce(*socket_);
  tls_->received(reinterpret_cast<const std::uint8_t*>(got.constData()),
                 static_cast<std::size_t>(got.size()));
}

void QtNetworkPort::sendTls() {
  const Bytes wire = tls_->outgoing();
  if (wire.empty()) return;
  socket_->write(reinterpret_cast<const char*>(wire.data()), static_cast<qint64>(wire.size()));
  // Sent now: the other side waits for it (a handshake flight, a record).
  socket_->flush();
}

void QtNetworkPort::transmit(const std::uint8_t* data, std::size_t n) {
  if (tls_) {
    tls_->send(data, n);
    sendTls();
    return;
  }
  socket_->write(reinterpret_cast<const char*>(data), static_cast<qint64>(n));
}

bool QtNetworkPort::moreWaiting() const {
  return socket_->bytesAvailable() > 0 || (tls_ && tls_->hasPending());
}

void QtNetworkPort::sendTelnet(const Bytes& bytes) {
  report('>', sent_trace_, bytes.data(), bytes.size());
  transmit(bytes.data(), bytes.size());
}

void QtNetworkPort::report(char direction, net::TelnetTrace& trace, const std::uint8_t* p,
                           std::size_t n) {
  if (!negotiation_) return;
  for (const std::string& what : trace.feed(p, n)) negotiation_(direction, what);
}

void QtNetworkPort::connectionGone() {
  if (!open_) return;
  // Not inside the socket's signal: the socket is still at work in its own call.
  loss_.report(ctx_, [this] {
    close();
    if (auto h = lost_) h();
  });
}

void QtNetworkPort::close() {
  open_ = false;
  loss_.closed();
  if (socket_->state() != QAbstractSocket::UnconnectedState) socket_->abort();
  telnet_.reset();
  in_.clear();
}

bool QtNetworkPort::isOpen() const { return open_; }

std::size_t QtNetworkPort::inBufferCount() {
  if (!open_) return 0;
  pull();
  return in_.size();
}

void QtNetworkPort::discardInput() {
  if (!open_) return;
  // What the socket holds too, a chunk at a time (it holds a few at most).
  for (int i = 0; i < 4; ++i) {
    pull();
    in_.clear();
    if (!moreWaiting()) break;
  }
}

Bytes QtNetworkPort::input() {
  if (!open_) return {};
  pull();
  Bytes out;
  out.swap(in_);
  return out;
}

void QtNetworkPort::output(const Bytes& data) {
  if (!open_ || data.empty()) return;
  const Bytes wire = telnet_ ? telnet_->encode(data) : data;
  transmit(wire.data(), wire.size());
  socket_->flush();
}

bool QtNetworkPort::drain(std::uint32_t timeout_ms) {
  QElapsedTimer elapsed;
  elapsed.start();
  in_drain_ = true;
  while (open_ && socket_->bytesToWrite() > 0) {
    const qint64 left = static_cast<qint64>(timeout_ms) - elapsed.elapsed();
    if (left <= 0) break;
    // Blocks in poll() on the socket alone; no window event runs meanwhile.
    if (!socket_->waitForBytesWritten(static_cast<int>(std::min<qint64>(left, INT_MAX)))) break;
  }
  in_drain_ = false;
  return !open_ || socket_->bytesToWrite() == 0;
}

}  // namespace qx
