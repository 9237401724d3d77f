#pragma once
// The Qt window toolkit: builds the window and its controls from the layout table as Qt widgets.

#include <QAccessible>
#include <QButtonGroup>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/qt/qt_deferred.h"
#include "platform/qt/qt_fonts.h"
#include "platform/toolkit.h"

namespace qx {

class FocusRing;

// The top-level window: fixed client size, title bar with system menu, minimise and close boxes
// and no maximise box. Key preview: every key press aimed at a widget of this window reaches
// the key handler first (once, however far Qt passes the key up the widget tree) and then goes
// on to that widget. Shortcuts are Qt shortcuts of the window: they take their key press whole.
// The control with the focus carries a focus ring.
class QtWindow : public QWidget, public Window {
 public:
  // icon_files: the window icon in one or more sizes; missing files are skipped.
  QtWindow(const WindowSpec& desc, const QStringList& icon_files);
  ~QtWindow() override;

  void setCaption(const std::string& text) override;
  std::string caption() const override;
  void setBackColor(Rgb c) override;
  Rgb backColor() const override;
  void onKeyDown(KeyHandler h) override { key_handler_ = std::move(h); }
  void addShortcut(int key_code, int shift, Handler h) override;
  void focusControl(const std::string& key) override;

  // Runs h from the close event, before the window closes. The close is never cancelled; a
  // second close request while h runs is ignored.
  void onClose(std::function<void()> h) { close_handler_ = std::move(h); }
  // Places the window in the middle of its screen's free area, shows it and asks for the
  // keyboard focus.
  void centreAndShow();

 protected:
  void closeEvent(QCloseEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;
  // The keyboard focus stays on a control while it is disabled (for the length of its
  // transaction): Qt would hand it to the next control when it is disabled, and Tab would move
  // it on. Meanwhile key presses reach no control; enabled again, the control has the focus.
  bool focusNextPrevChild(bool next) override;

 private:
  void followFocus(QWidget* now);

  KeyHandler key_handler_;
  std::function<void()> close_handler_;
  std::string caption_;  // as set: the title shows it decoded
  bool closing_ = false;
  // The key press last handed to the handler and the widget it was aimed at, so that its trip
  // up the widget tree is not reported again.
  struct LastKey {
    const QEvent* event = nullptr;
    quint64 timestamp = 0;
    int key = 0;
    Qt::KeyboardModifiers modifiers;
    friend bool operator==(const LastKey&, const LastKey&) = default;
  };
  LastKey last_key_;
  QPointer<QWidget> last_key_target_;
  // The widgets focusControl has found, by key: each looked up once (a widget of a page built
  // later is looked up again until it exists).
  std::map<std::string, QPointer<QWidget>> focus_targets_;
  // Lives beside the focused control, so it goes when that control's container goes.
  QPointer<FocusRing> focus_ring_;
};

// Key code and shift state of a key press as the key handler gets them: letters and digits are
// their upper-case character codes, a few named keys the usual virtual key codes; shift
// state is 1 Shift, 2 Ctrl, 4 Alt, added up.
int KeyCodeOf(int qt_key);
int ShiftStateOf(Qt::KeyboardModifiers m);
// The Qt key and modifiers back from a key code and shift state (letters, digits, F1 to F24;
// other codes are taken as Qt's own).
int QtKeyOf(int key_code);
Qt::KeyboardModifiers ModifiersOf(int shift);

// The widgets of a page hidden when the window is built are built when the page is first shown,
// and a control wholly outside the window's client area is built only for a screen reader
// (qt_deferred.h); while a screen reader is active every widget is built at once.
class QtToolkit : public Toolkit, private QAccessible::ActivationObserver {
 public:
  // data_dir: where the window icon named by the window's description is found.
  explicit QtToolkit(std::string data_dir);
  ~QtToolkit() override;
  QtToolkit(const QtToolkit&) = delete;
  QtToolkit& operator=(const QtToolkit&) = delete;

  // The window is owned by the toolkit; the controls must be destroyed before the toolkit.
  Window& createWindow(const WindowSpec& desc) override;
  std::unique_ptr<Control> createControl(const ControlSpec& desc, Control* parent,
                                         const std::string& data_dir) override;
  void completeWindow(const LayoutTable& table) override;

  QtWindow* window() const { return window_.get(); }
  // Builds every widget not built yet (as when a screen reader becomes active).
  void buildAll();
  // The fonts of the controls, each family looked up once.
  FontCatalog& fonts() { return fonts_; }

 private:
  QButtonGroup* groupFor(QWidget* container, const std::string& name);
  // The control and widget of desc, inside parent_widget.
  std::unique_ptr<Control> buildControl(const ControlSpec& desc, QWidget* parent_widget,
                                        const std::string& data_dir);
  // A control kept as state until needed, or nullptr when desc is built at once.
  std::unique_ptr<Control> deferControl(const ControlSpec& desc, Control* parent,
                                        const std::string& data_dir);
  void build(DeferredGroup& group);
  void accessibilityActiveChanged(bool active) override;

  std::string data_dir_;
  FontCatalog fonts_;
  // Shared by every list; declared before the window so that it outlives the lists.
  std::unique_ptr<QStyle> list_style_;
  std::unique_ptr<QtWindow> window_;
  std::map<std::pair<QWidget*, std::string>, QPointer<QButtonGroup>> groups_;
  const LayoutTable* table_ = nullptr;      // known once the window is complete
  std::vector<std::string> reading_order_;  // ReadingOrder(*table_), worked out once
  int client_width_ = 0, client_height_ = 0;
  // The groups of the controls that wait; the controls (the Form's) go before the toolkit.
  std::vector<std::unique_ptr<DeferredGroup>> deferred_;
  std::function<void(DeferredGroup&)> build_ = [this](DeferredGroup& g) { build(g); };
};

}  // namespace qx
