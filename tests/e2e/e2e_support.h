#pragma once
// End-to-end harness: the real Qt backend and a real serial port (QSerialPort on a
// pseudo-terminal) against a qx-zenk-sim process, with real files in a temporary program
// directory. Message boxes and the file dialog are Qt's own; a test answers them the way a
// user would, by pressing their buttons.

#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/form.h"
#include "platform/qt/qt_port_watch.h"
#include "platform/qt/qt_serial_port.h"
#include "platform/qt/qt_services.h"
#include "platform/qt/qt_toolkit.h"
#include "qt/qt_test_support.h"
#include "shell/layout_table.h"
#include "shell/main_form.h"
#include "sim_process.h"

namespace qx::e2e {

namespace fs = std::filesystem;

// Pumps events, sleeping between them, until done() holds or a generous bound passes.
inline bool pumpUntil(const std::function<bool()>& done, int bound_ms = 10000) {
  return test::pumpUntil(done, bound_ms);
}

inline void pumpFor(int ms) {
  QtEventPump pump;
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms) pump.waitFor(static_cast<std::uint32_t>(ms - t.elapsed()));
}

using testsupport::readFile;
using testsupport::writeFile;

// A temporary program directory holding the data files the tool reads.
class ProgramDir : public testsupport::TempDir {
 public:
  ProgramDir() : TempDir("qx-e2e") {
    for (const char* f : {"auto_off.txt", "input_prefer.txt", "output_reso.txt", "ball_red.gif",
                          "ball_gray.bmp", "logo.png", "cr.png", "key_menu.png", "key_minus.png",
                          "key_plus.png", "app_icon.png", "app_icon_16.png"})
      fs::copy_file(fs::path(QX_DATA_DIR) / f, path() / f, fs::copy_options::overwrite_existing);
  }
  std::string str() const { return path().string(); }
};

// qx-zenk-sim serving on a pseudo-terminal linked as <dir>/COM1, recording what it receives.
class SimProcess : public testsupport::SimProcess {
 public:
  SimProcess(const fs::path& dir, std::vector<std::string> args = {})
      : testsupport::SimProcess(dir / "rx.hex", withLink(dir, std::move(args))) {}

 private:
  static std::vector<std::string> withLink(const fs::path& dir, std::vector<std::string> args) {
    args.insert(args.begin(), {"--link", (dir / "COM1").string()});
    return args;
  }
};

// The program directory stands in for the executable's directory.
class DirFileSystem : public QtFileSystem {
 public:
  explicit DirFileSystem(std::string dir) : dir_(std::move(dir)) {}
  std::string programDir() override { return dir_; }

 private:
  std::string dir_;
};

// The dialog answers with scripted paths (a user typing a name); empty means Cancel.
class ScriptedDialog : public FileDialog {
 public:
  std::optional<std::string> show(const FileDialogRequest& req) override {
    requests.push_back(req);
    if (results.empty()) return std::nullopt;
    auto r = results.front();
    results.erase(results.begin());
    return r;
  }
  std::vector<std::optional<std::string>> results;
  std::vector<FileDialogRequest> requests;
};

// Presses a button of the next message box that comes up, and remembers its text. With
// answerEvery, it presses that button on every box that comes up while it lives.
class BoxAnswerer {
 public:
  BoxAnswerer() = default;
  BoxAnswerer(const BoxAnswerer&) = delete;
  BoxAnswerer& operator=(const BoxAnswerer&) = delete;
  void answer(QMessageBox::StandardButton button) {
    QTimer::singleShot(50, &ctx_, [this, button] { press(button); });
  }
  void answerEvery(QMessageBox::StandardButton button) {
    answerEvery([button](const std::string&) { return button; });
  }
  // choose: the button to press for a box's text.
  void answerEvery(std::function<QMessageBox::StandardButton(const std::string&)> choose) {
    every_ = std::make_unique<QTimer>();
    QObject::connect(every_.get(), &QTimer::timeout, &ctx_, [this, choose] {
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        texts.push_back(box->text().toStdString());
        details.push_back(box->detailedText().toStdString());
        if (auto* b = box->button(choose(texts.back()))) b->click();
      }
    });
    every_->start(30);
  }
  std::vector<std::string> texts;
  std::vector<std::string> details;  // each box's details, in the same order

 private:
  void press(QMessageBox::StandardButton button) {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box) {
      QTimer::singleShot(50, &ctx_, [this, button] { press(button); });
      return;
    }
    texts.push_back(box->text().toStdString());
    details.push_back(box->detailedText().toStdString());
    if (auto* b = box->button(button)) b->click();
  }
  std::unique_ptr<QTimer> every_;
  QObject ctx_;  // last: pending presses end with the answerer
};

// The real serial port, counting the bytes the tool has taken from it.
class CountingSerialPort : public QtSerialPort {
 public:
  using QtSerialPort::QtSerialPort;
  Bytes input() override {
    Bytes b = QtSerialPort::input();
    received += b.size();
    return b;
  }
  std::uint64_t received = 0;
};

// The tool built on the Qt backend in a program directory.
class E2EApp {
 public:
  explicit E2EApp(const std::string& dir)
      : files(dir), port(dir), toolkit(dir), services{clock,  pump,  port, msgbox,
                                                      dialog, files, watch} {}
  ~E2EApp() {
    main.reset();
    form.reset();
  }
  void start() {
    form = std::make_unique<Form>(toolkit, MainLayout(), files.programDir());
    main = std::make_unique<MainForm>(*form, services);
    main->load();
  }
  // The widget of a control on any page: the tests reach controls of pages not shown, whose
  // widgets the tool builds only when the page is first shown.
  template <class W>
  W* widget(const std::string& key) {
    toolkit.buildAll();
    return toolkit.window()->findChild<W*>(QString::fromStdString(key));
  }
  Link& link() { return main->link(); }

  DirFileSystem files;
  QtClock clock;
  QtEventPump pump;
  CountingSerialPort port;
  QtMessageBox msgbox;
  ScriptedDialog dialog;
  QtToolkit toolkit;
  QtPortWatch watch;
  Services services;
  std::unique_ptr<Form> form;
  std::unique_ptr<MainForm> main;
};

// Nothing under way: the Read button named button is enabled again, no Read runs and no reply
// is awaited.
inline bool Idle(E2EApp& app, const char* button = "cmd_ctrl_read") {
  return app.widget<QPushButton>(button)->isEnabled() && !app.main->state().reading &&
         !app.link().awaitingReply();
}

}  // namespace qx::e2e
