// qx-empty-window: the yardstick of qx-bench's start-up figure, an empty Qt Widgets window.
//
// Usage: qx-empty-window WIDTH HEIGHT CAPTION [TEXT]
// Shows a plain QWidget of that client size and caption and waits until it is closed or ended.
// With TEXT the window holds one label showing it: the least a window that shows any text pays
// (fontconfig's configuration, Qt's font database, one font, the screen-reader support its text
// starts), which the empty window never pays before its map.

#include <QApplication>
#include <QLabel>
#include <QWidget>
#include <cstdlib>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc != 4 && argc != 5) return 2;
  QWidget window;
  window.setFixedSize(std::atoi(argv[1]), std::atoi(argv[2]));
  window.setWindowTitle(QString::fromLocal8Bit(argv[3]));
  if (argc == 5) new QLabel(QString::fromLocal8Bit(argv[4]), &window);
  window.show();
  return QApplication::exec();
}
