// qx-empty-window: the yardstick of qx-bench's start-up figure, an empty Qt Widgets window.
//
// Usage: qx-empty-window WIDTH HEIGHT CAPTION
// Shows a plain QWidget of that client size and caption and waits until it is closed or ended.

#include <QApplication>
#include <QWidget>
#include <cstdlib>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc != 4) return 2;
  QWidget window;
  window.setFixedSize(std::atoi(argv[1]), std::atoi(argv[2]));
  window.setWindowTitle(QString::fromLocal8Bit(argv[3]));
  window.show();
  return QApplication::exec();
}
