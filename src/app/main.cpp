// The tool's entry: the Qt application, the Qt services and toolkit, and the main window.

#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QSocketNotifier>
#include <QStyle>
#include <QStyleFactory>
#include <csignal>

#include "app/heap_start.h"
#include "app/ports_feature.h"
#include "app/traffic_monitor.h"
#include "platform/form.h"
#include "platform/qt/qt_fonts.h"
#include "platform/qt/qt_port_watch.h"
#include "platform/qt/qt_serial_port.h"
#include "platform/qt/qt_services.h"
#include "platform/qt/qt_system_files.h"
#include "platform/qt/qt_toolkit.h"
#include "platform/services.h"
#include "ports/com_ports.h"
#include "shell/layout_table.h"
#include "shell/main_form.h"

namespace {

int g_signal_pipe[2] = {-1, -1};

// A termination request ends the tool through the event loop (port closed, exit status 0)
// instead of killing it in the middle of a transaction.
void onTerminate(int) {
  const char c = 1;
  [[maybe_unused]] ssize_t n = ::write(g_signal_pipe[0], &c, 1);
}

}  // namespace

int main(int argc, char** argv) {
  // Building the window takes well over 1 MiB of new heap; its pages are made present at once,
  // on the start-up thread. There, fontconfig then reads its configuration while the application
  // connects to the display.
  const qx::HeapPages heap = qx::growStartHeap(std::size_t{1024} * 1024);
  qx::FontconfigPreload fontconfig([heap] { qx::makePresent(heap); });
  QApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("QX-ZENK-RX"));
  // The desktop entry and the window belong together (Wayland app id, taskbar grouping).
  QGuiApplication::setDesktopFileName(QStringLiteral("io.github.qxtools.QxZenkRx"));
  QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
  QApplication::setPalette(QApplication::style()->standardPalette());
  // The window's close runs the shut-down sequence and then ends the tool; message boxes closed
  // before the window is shown must not end it.
  QApplication::setQuitOnLastWindowClosed(false);

  qx::QtFileSystem files;
  const std::string program_dir = files.programDir();
  qx::QtClock clock;
  qx::QtEventPump pump;
  qx::QtSerialPort port(qx::ComLinkDirs(files.stateDir(), program_dir));
  qx::QtMessageBox msgbox;
  qx::QtFileDialog dialog;
  qx::QtPortWatch watch;
  qx::Services services{clock, pump, port, msgbox, dialog, files, watch};

  qx::QtToolkit toolkit(program_dir);
  fontconfig.wait();
  toolkit.fonts().installSubstitutions();
  qx::Form form(toolkit, qx::MainLayout(), program_dir);
  qx::MainForm main_form(form, services);
  qx::QtWindow& window = *toolkit.window();
  // The traffic record (Ctrl+T shows it), from before start-up opens the port.
  qx::AppTrafficMonitor traffic(window, main_form.link(), services);
  // The Ports dialog (Ctrl+Shift+P), built when first opened.
  qx::QtSystemFiles system_files;
  qx::AppPorts ports(
      window, main_form.connection(), services, system_files, [&port] { return port.openName(); },
      files.stateDir(), program_dir);
  main_form.load();

  window.onClose([&main_form] {
    main_form.unload();
    QCoreApplication::quit();
  });
  QSocketNotifier* terminate = nullptr;
  if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_signal_pipe) == 0) {
    terminate = new QSocketNotifier(g_signal_pipe[1], QSocketNotifier::Read, &app);
    QObject::connect(terminate, &QSocketNotifier::activated, [&port] {
      char c;
      [[maybe_unused]] ssize_t n = ::read(g_signal_pipe[1], &c, 1);
      // exit(), not quit(): quit() would close the window and bring up the exit prompt.
      port.close();
      QCoreApplication::exit(0);
    });
    struct sigaction sa {};
    sa.sa_handler = onTerminate;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
  }
  window.centreAndShow();
  ports.proposeAfterShow();
  return QApplication::exec();
}
