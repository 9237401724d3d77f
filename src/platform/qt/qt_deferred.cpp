/*
 * Controls that exist before their widgets. Each one records what the behaviour sets on it and
 * answers reads from those records until the group's build function makes the real control. On
 * construction every deferred control joins its group's member list, and on destruction it leaves
 * it; the first member, when shown, calls the build function with the group. adopt takes the built
 * control, replays the recorded state onto it and hands the handlers over last, so the replay
 * raises no event. After that, the getters go straight to the real control.
 */
#include "platform/qt/qt_deferred.h"

#include <algorithm>

namespace qx {

DeferredControl::DeferredControl(ControlSpec desc, Control* parent, DeferredGroup& group,
                                 std::function<void(DeferredGroup&)>& build)
    : desc_(std::move(desc)),
      parent_(parent),
      group_(group),
      build_(build),
      visible_(desc_.visible),
      enabled_(desc_.enabled) {
  // A list's fixed entries reach it through addItem, not through its description.
  desc_.entries = {};
  // Joining the list lets showing() find the group's first member and lets an option button reach
  // the others of its array.
  group_.members.push_back(this);
}

DeferredControl::~DeferredControl() {
  auto& m = group_.members;
  // Leaving the list keeps showing() and the option-button scan from reaching a deleted member.
  m.erase(std::remove(m.begin(), m.end(), this), m.end());
}

QWidget* DeferredControl::widget() const {
  // Null until something is built, and also when the built control has no Qt widget.
  auto* holder = dynamic_cast<QtWidgetControl*>(built_.get());
  return holder ? holder->widget() : nullptr;
}

void DeferredControl::showing(bool on) {
  // Only the group's first member triggers the build, only while nothing is built and the group
  // builds when shown; hiding does nothing.
  if (on && !built_ && group_.build_when_shown && !group_.members.empty() &&
      group_.members.front() == this)
    build_(group_);
}

// ---- container

void DeferredContainer::setCaption(const std::string& text) {
  set(caption_, text, &Container::setCaption);
}

std::string DeferredContainer::caption() const { return real_ ? real_->caption() : caption_; }

void DeferredContainer::adopt(std::unique_ptr<Control> built) {
  take(std::move(built));
  // The caption recorded before building is replayed onto the real frame or box.
  real_->setCaption(caption_);
}

// ---- label

void DeferredLabel::setText(const std::string& text) { set(text_, text, &Label::setText); }

std::string DeferredLabel::text() const { return real_ ? real_->text() : text_; }

void DeferredLabel::setForeColor(Rgb c) { set(fore_, c, &Label::setForeColor); }

Rgb DeferredLabel::foreColor() const { return real_ ? real_->foreColor() : fore_; }

void DeferredLabel::setBackColor(Rgb c) { set(back_, c, &Label::setBackColor); }

Rgb DeferredLabel::backColor() const { return real_ ? real_->backColor() : back_; }

void DeferredLabel::onClick(Handler h) { set(click_, std::move(h), &Label::onClick); }

void DeferredLabel::setSelected(bool on) {
  if (real_) {
    real_->setSelected(on);
  } else {
    selected_ = on;
    // choice_ records that setSelected was called at all, even with false, so adopt can tell a
    // choosing label from a plain one.
    choice_ = true;
  }
}

bool DeferredLabel::selected() const { return real_ ? real_->selected() : selected_; }

void DeferredLabel::adopt(std::unique_ptr<Control> built) {
  take(std::move(built));
  real_->setText(text_);
  real_->setForeColor(fore_);
  real_->setBackColor(back_);
  // A label that never had setSelected stays a plain label instead of becoming one of several that
  // choose.
  if (choice_) real_->setSelected(selected_);
  // The handler goes over after the replayed text, colours and selection.
  if (click_) real_->onClick(std::move(click_));
}

// ---- button

void DeferredButton::setCaption(const std::string& text) {
  set(caption_, text, &Button::setCaption);
}

std::string DeferredButton::caption() const { return real_ ? real_->caption() : caption_; }

void DeferredButton::setBackColor(Rgb c) { set(back_, c, &Button::setBackColor); }

Rgb DeferredButton::backColor() const { return real_ ? real_->backColor() : back_; }

void DeferredButton::onClick(Handler h) { set(click_, std::move(h), &Button::onClick); }

void DeferredButton::adopt(std::unique_ptr<Control> built) {
  take(std::move(built));
  real_->setCaption(caption_);
  real_->setBackColor(back_);
  if (click_) real_->onClick(std::move(click_));
}

// ---- list

void DeferredComboBox::addItem(const std::string& text) {
  if (real_) {
    real_->addItem(text);
  } else {
    items_.push_back(text);
  }
}

void DeferredComboBox::clear() {
  if (real_) {
    real_->clear();
  } else {
    items_.clear();
    selected_ = -1;
  }
}

int DeferredComboBox::count() const {
  return real_ ? real_->count() : static_cast<int>(items_.size());
}

std::string DeferredComboBox::itemText(int index) const {
  if (real_) return real_->itemText(index);
  // An index outside the recorded entries gives an empty text.
  return index >= 0 && index < count() ? items_[static_cast<std::size_t>(index)] : std::string();
}

int DeferredComboBox::selectedIndex() const { return real_ ? real_->selectedIndex() : selected_; }

void DeferredComboBox::setSelectedIndex(int index) {
  if (real_) {
    real_->setSelectedIndex(index);
    return;
  }
  // Indexes below -1 or past the entries are ignored; with three entries, setSelectedIndex(3)
  // returns here without an event.
  if (index < -1 || index >= count()) return;
  // Clearing the selection when nothing is chosen is no change and raises nothing.
  if (index < 0 && selected_ < 0) return;
  // Any other selection fires the handler, even an unchanged one: with entry 1 chosen,
  // setSelectedIndex(1) fires again, as the built list does for selections by code.
  selected_ = index;
  fire(select_);
}

void DeferredComboBox::onSelect(Handler h) { set(select_, std::move(h), &ComboBox::onSelect); }

void DeferredComboBox::adopt(std::unique_ptr<Control> built) {
  take(std::move(built));
  // All recorded entries go over in one insertion, and the record is emptied.
  real_->addItems(items_);
  items_ = {};
  // The handler is handed over only after this, so replaying the selection raises no event.
  real_->setSelectedIndex(selected_);  // no handler yet: no event
  if (select_) real_->onSelect(std::move(select_));
}

// ---- text box

void DeferredTextBox::setText(const std::string& text) { set(text_, text, &TextBox::setText); }

std::string DeferredTextBox::text() const { return real_ ? real_->text() : text_; }

void DeferredTextBox::setMaxLength(int chars) { set(max_, chars, &TextBox::setMaxLength); }

int DeferredTextBox::maxLength() const { return real_ ? real_->maxLength() : max_; }

void DeferredTextBox::setFont(const FontSpec& f) { set(font_, f, &TextBox::setFont); }

FontSpec DeferredTextBox::font() const { return real_ ? real_->font() : font_; }

void DeferredTextBox::adopt(std::unique_ptr<Control> built) {
  take(std::move(built));
  real_->setFont(font_);
  real_->setMaxLength(max_);
  // The font and the limit are in place before the text arrives.
  real_->setText(text_);
}

// ---- option button

bool DeferredOptionButton::checked() const { return real_ ? real_->checked() : checked_; }

void DeferredOptionButton::setChecked(bool on) {
  if (real_) {
    real_->setChecked(on);
    return;
  }
  if (on) {
    // Checking one unchecks every other unbuilt option button with the same name and parent, that
    // is, the others of its array.
    for (DeferredControl* m : group_.members)
      if (auto* other = dynamic_cast<DeferredOptionButton*>(m); other && other != this &&
                                                                other->desc_.name == desc_.name &&
                                                                other->desc_.parent == desc_.parent)
        other->checked_ = false;
    checked_ = true;
    // Only checking raises the event; unchecking below is silent.
    fire(click_);
    return;
  }
  checked_ = false;
}

void DeferredOptionButton::onClick(Handler h) { set(click_, std::move(h), &OptionButton::onClick); }

void DeferredOptionButton::adopt(std::unique_ptr<Control> built) {
  take(std::move(built));
  // An unchecked button needs no replay.
  if (checked_) real_->setChecked(true);  // no handler yet: no event
  if (click_) real_->onClick(std::move(click_));
}

// ---- check box

int DeferredCheckBox::value() const { return real_ ? real_->value() : value_; }

void DeferredCheckBox::setValue(int v) {
  if (real_) {
    real_->setValue(v);
    return;
  }
  // Any non-zero value counts as 1. Setting the current state raises no event; for example,
  // setValue(5) on a checked box returns at the next line.
  const int now = v != 0 ? 1 : 0;
  if (now == value_) return;
  value_ = now;
  fire(click_);
}

void DeferredCheckBox::onClick(Handler h) { set(click_, std::move(h), &CheckBox::onClick); }

void DeferredCheckBox::adopt(std::unique_ptr<Control> built) {
  take(std::move(built));
  real_->setValue(value_);  // no handler yet: no event
  if (click_) real_->onClick(std::move(click_));
}

// ---- factory

std::unique_ptr<Control> MakeDeferred(const ControlSpec& desc, Control* parent,
                                      DeferredGroup& group,
                                      std::function<void(DeferredGroup&)>& build) {
  switch (desc.kind) {
    case ControlKind::Frame:
    case ControlKind::PictureBox:
      return std::make_unique<DeferredContainer>(desc, parent, group, build);
    case ControlKind::Label:
      return std::make_unique<DeferredLabel>(desc, parent, group, build);
    case ControlKind::Button:
      return std::make_unique<DeferredButton>(desc, parent, group, build);
    case ControlKind::ComboBox:
      return std::make_unique<DeferredComboBox>(desc, parent, group, build);
    case ControlKind::TextBox:
    case ControlKind::MultiLineText:
      return std::make_unique<DeferredTextBox>(desc, parent, group, build);
    case ControlKind::OptionButton:
      return std::make_unique<DeferredOptionButton>(desc, parent, group, build);
    case ControlKind::CheckBox:
      return std::make_unique<DeferredCheckBox>(desc, parent, group, build);
    case ControlKind::ImageBox:
    // Image boxes and timers have no deferred form: the result is null for them.
    case ControlKind::Timer:
      break;
  }
  return nullptr;
}

}  // namespace qx
