#include "platform/qt/qt_port_watch.h"

#include <QFileInfo>

#include "net/telnet_codec.h"
#include "platform/qt/qt_text.h"

namespace qx {

QtPortWatch::QtPortWatch(int connect_ms) : connect_ms_(connect_ms) {}

QtPortWatch::~QtPortWatch() {
  if (timer_) timer_->stop();
  if (socket_) {
    QObject::disconnect(socket_, nullptr, &ctx_, nullptr);
    socket_->abort();
    delete socket_;
  }
}

void QtPortWatch::look(const std::string& device, std::uint32_t delay_ms,
                       std::function<void(bool)> done) {
  stop();
  device_ = device;
  done_ = std::move(done);
  if (!timer_) {
    // Made at the first look, not with the window: most runs never lose their port.
    timer_ = std::make_unique<QTimer>();
    timer_->setSingleShot(true);
    QObject::connect(timer_.get(), &QTimer::timeout, &ctx_, [this] {
      if (socket_)
        finish(false);  // the server neither accepted nor refused in time
      else
        lookNow();
    });
  }
  timer_->start(static_cast<int>(delay_ms));
}

void QtPortWatch::stop() {
  if (timer_) timer_->stop();
  dropSocket();
  done_ = nullptr;
}

void QtPortWatch::dropSocket() {
  if (!socket_) return;
  QTcpSocket* s = socket_;
  socket_ = nullptr;
  QObject::disconnect(s, nullptr, &ctx_, nullptr);
  s->abort();
  // Possibly inside the socket's own signal: deleted once it is out of it.
  s->deleteLater();
}

void QtPortWatch::finish(bool present) {
  if (timer_) timer_->stop();
  dropSocket();
  // done may start the next look, which replaces done_.
  if (auto done = std::move(done_)) {
    done_ = nullptr;
    done(present);
  }
}

void QtPortWatch::lookNow() {
  if (!net::LooksLikePortUrl(device_)) {
    finish(QFileInfo::exists(qtc::path(device_)));
    return;
  }
  const auto url = net::ParsePortUrl(device_);
  if (!url) {
    finish(false);
    return;
  }
  socket_ = new QTcpSocket;
  QObject::connect(socket_, &QTcpSocket::connected, &ctx_, [this] { finish(true); });
  QObject::connect(socket_, &QTcpSocket::errorOccurred, &ctx_,
                   [this](QAbstractSocket::SocketError) { finish(false); });
  timer_->start(connect_ms_);
  socket_->connectToHost(qtc::text(url->host), url->port);
}

}  // namespace qx
