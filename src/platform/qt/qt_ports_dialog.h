#pragma once
// The Ports dialog: COM1 to COM9, what each leads to and whether it is there, a list to choose or
// type its device or address, and a Test that asks the receiver for its firmware on a port of
// its own. OK writes the per-user COMn links (ComPorts::write); Cancel writes nothing.

#include <QDialog>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/services.h"
#include "ports/com_ports.h"

class QComboBox;
class QLabel;
class QPushButton;
class QScrollArea;
class QDialogButtonBox;

namespace qx {

class QtPortsDialog : public QDialog {
 public:
  struct Env {
    SystemFiles& files;
    std::string user_dir;     // where the links are written (the window looks there first)
    std::string program_dir;  // an administrator's links
    Clock& clock;
    EventPump& pump;
    // A serial port of the Test's own, apart from the window's link.
    std::function<std::unique_ptr<SerialPort>()> make_port;
    // The device path or address the window's link has open now (empty while closed): the
    // Test leaves that port alone.
    std::function<std::string()> window_port;
  };
  QtPortsDialog(Env env, QWidget* parent);

  // Reads the links and devices again and shows the dialog until OK or Cancel. True when OK
  // wrote the links.
  bool run();

 private:
  struct Row {
    QLabel* name = nullptr;
    QLabel* leads = nullptr;
    QLabel* status = nullptr;
    QComboBox* choice = nullptr;
    QPushButton* test = nullptr;
    QLabel* result = nullptr;
  };
  void refresh();
  void test(int index);
  void accept() override;
  void setBusy(bool busy);
  void fitScreen();
  void showResult(Row& r, const QString& text);

  Env env_;
  ComPorts ports_;
  std::vector<ComChoice> choices_;
  std::vector<ComRow> rows_now_;
  std::vector<Row> rows_;
  QLabel* message_ = nullptr;
  QDialogButtonBox* buttons_ = nullptr;
  QWidget* table_ = nullptr;
  QScrollArea* scroll_ = nullptr;
};

}  // namespace qx
