#pragma once
// Controls whose widgets are not built yet. A page of the window (a container at the top of the
// window that is hidden when the window is built) keeps its controls' state here until it is
// first shown; a control that lies wholly outside the window's client area, which nobody can
// see or reach, keeps it until a screen reader is active, so that the screen reader still finds
// it. Then the toolkit builds the widgets from the layout, and each control hands its widget's
// control the state it was given and its handlers (raising no event: nobody chose anything);
// from then on every call goes to that control. Until then each keeps the contract of its
// interface (controls.h) on its own, events included.
//
// Most of the window's controls sit on the two pages that are not shown at start-up and in the
// log group below the client area; building them only when needed takes a large share off the
// tool's start-up time and memory.

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "platform/controls.h"
#include "platform/layout.h"
#include "platform/qt/qt_controls.h"

namespace qx {

class DeferredControl;

// Controls built together: a page (its container first, then its contents in table order) or
// one control outside the client area.
struct DeferredGroup {
  std::vector<DeferredControl*> members;  // table order, the root first
  std::string data_dir;                   // where the members' pictures are found
  bool built = false;
  bool build_when_shown = true;  // false: built only for a screen reader
};

class DeferredControl : public QtWidgetControl {
 public:
  // build: builds the group's widgets (the toolkit's); group and build outlive the control.
  DeferredControl(ControlSpec desc, Control* parent, DeferredGroup& group,
                  std::function<void(DeferredGroup&)>& build);
  ~DeferredControl() override;
  DeferredControl(const DeferredControl&) = delete;
  DeferredControl& operator=(const DeferredControl&) = delete;

  const ControlSpec& desc() const { return desc_; }
  Control* parent() const { return parent_; }
  DeferredGroup& group() const { return group_; }
  bool built() const { return built_ != nullptr; }
  // Takes the control built from desc(): gives it the state kept so far, then the handlers.
  virtual void adopt(std::unique_ptr<Control> built) = 0;
  QWidget* widget() const override;

 protected:
  // Builds the group when this is its root, the group waits for its root to be shown and on is
  // true.
  void showing(bool on);

  ControlSpec desc_;
  Control* parent_;
  DeferredGroup& group_;
  std::function<void(DeferredGroup&)>& build_;
  std::unique_ptr<Control> built_;
  bool visible_;
  bool enabled_;
};

// The Control part of every deferred control: kept flags until built, the built control's after.
template <class Iface>
class Deferred : public Iface, public DeferredControl {
 public:
  using DeferredControl::DeferredControl;
  void setVisible(bool on) override {
    showing(on);
    if (real_) {
      real_->setVisible(on);
    } else {
      visible_ = on;
    }
  }
  bool visible() const override { return real_ ? real_->visible() : visible_; }
  void setEnabled(bool on) override {
    if (real_) {
      real_->setEnabled(on);
    } else {
      enabled_ = on;
    }
  }
  bool enabled() const override { return real_ ? real_->enabled() : enabled_; }

 protected:
  // Sets a value on the built control, or keeps it until the control is built.
  template <class T, class V, class Arg>
  void set(T& kept, V&& value, void (Iface::*setter)(Arg)) {
    if (real_) {
      (real_->*setter)(std::forward<V>(value));
    } else {
      kept = std::forward<V>(value);
    }
  }

  // Keeps the built control and gives it the flags.
  void take(std::unique_ptr<Control> built) {
    real_ = dynamic_cast<Iface*>(built.get());
    if (!real_) throw std::logic_error("built control of another kind: " + desc_.key());
    built_ = std::move(built);
    real_->setVisible(visible_);
    real_->setEnabled(enabled_);
  }

  Iface* real_ = nullptr;
};

class DeferredContainer : public Deferred<Container> {
 public:
  using Deferred::Deferred;
  void setCaption(const std::string& text) override;
  std::string caption() const override;
  void adopt(std::unique_ptr<Control> built) override;

 private:
  std::string caption_ = desc_.caption;
};

class DeferredLabel : public Deferred<Label> {
 public:
  using Deferred::Deferred;
  void setText(const std::string& text) override;
  std::string text() const override;
  void setForeColor(Rgb c) override;
  Rgb foreColor() const override;
  void setBackColor(Rgb c) override;
  Rgb backColor() const override;
  void onClick(Handler h) override;
  void setSelected(bool on) override;
  bool selected() const override;
  void adopt(std::unique_ptr<Control> built) override;

 private:
  std::string text_ = desc_.caption;
  Rgb fore_ = desc_.fore;
  Rgb back_ = desc_.back;
  bool selected_ = false;
  bool choice_ = false;  // setSelected was called: the label is one of several that choose
  Handler click_;
};

class DeferredButton : public Deferred<Button> {
 public:
  using Deferred::Deferred;
  void setCaption(const std::string& text) override;
  std::string caption() const override;
  void setBackColor(Rgb c) override;
  Rgb backColor() const override;
  void onClick(Handler h) override;
  void adopt(std::unique_ptr<Control> built) override;

 private:
  std::string caption_ = desc_.caption;
  Rgb back_ = desc_.back;
  Handler click_;
};

class DeferredComboBox : public Deferred<ComboBox> {
 public:
  using Deferred::Deferred;
  void addItem(const std::string& text) override;
  void clear() override;
  int count() const override;
  std::string itemText(int index) const override;
  int selectedIndex() const override;
  void setSelectedIndex(int index) override;
  void onSelect(Handler h) override;
  void adopt(std::unique_ptr<Control> built) override;

 private:
  std::vector<std::string> items_;
  int selected_ = -1;
  Handler select_;
};

class DeferredTextBox : public Deferred<TextBox> {
 public:
  using Deferred::Deferred;
  void setText(const std::string& text) override;
  std::string text() const override;
  void setMaxLength(int chars) override;
  int maxLength() const override;
  void setFont(const FontSpec& f) override;
  FontSpec font() const override;
  void adopt(std::unique_ptr<Control> built) override;

 private:
  std::string text_ = desc_.caption;
  int max_ = desc_.max_length;
  FontSpec font_ = desc_.font;
};

// Option buttons of one array in one container exclude each other here as their button group
// does once built.
class DeferredOptionButton : public Deferred<OptionButton> {
 public:
  using Deferred::Deferred;
  bool checked() const override;
  void setChecked(bool on) override;
  void onClick(Handler h) override;
  void adopt(std::unique_ptr<Control> built) override;

 private:
  bool checked_ = false;
  Handler click_;
};

class DeferredCheckBox : public Deferred<CheckBox> {
 public:
  using Deferred::Deferred;
  int value() const override;
  void setValue(int v) override;
  void onClick(Handler h) override;
  void adopt(std::unique_ptr<Control> built) override;

 private:
  int value_ = 0;
  Handler click_;
};

// A deferred control of desc's kind, nullptr for a kind that never waits (pictures and timers).
std::unique_ptr<Control> MakeDeferred(const ControlSpec& desc, Control* parent,
                                      DeferredGroup& group,
                                      std::function<void(DeferredGroup&)>& build);

}  // namespace qx
