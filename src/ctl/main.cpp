// qx-zenk-ctl: scripted and batch configuration of QX-ZENK-RX receivers from a shell.

#include <QCoreApplication>

#include "ctl/cli.h"

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("qx-zenk-ctl"));
  QCoreApplication::setApplicationVersion(QStringLiteral(QX_VERSION));
  return qx::ctl::RunCli(QCoreApplication::arguments());
}
