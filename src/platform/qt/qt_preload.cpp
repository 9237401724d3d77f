#include "platform/qt/qt_preload.h"

#include <fontconfig/fontconfig.h>

#include <QDBusConnection>
#include <QThread>

namespace qx {

StartupPreload::StartupPreload() {
  // Qt takes the first thread that asks for its thread data as the application's main thread:
  // this one asks before the preload thread can.
  QThread::currentThread();
  thread_ = std::thread([] {
    FcInit();
    [[maybe_unused]] const bool connected = QDBusConnection::sessionBus().isConnected();
  });
}

StartupPreload::~StartupPreload() { wait(); }

void StartupPreload::wait() {
  if (thread_.joinable()) thread_.join();
}

}  // namespace qx
