/*
 * Ties each settings-table row to its window control and moves values both ways. The constructor
 * resolves one Resolved per row, in table order, and of() maps a row back to that slot by its
 * position in ReceiverSettings(). wire installs the send handlers. readSection raises `reading`
 * through ReadingScope and runs read, and each reply passes through applyReadback, whose
 * selections reach list handlers that return early while `reading` is raised.
 */
#include "receiver/setting_controls.h"

#include <stdexcept>

#include "receiver/readback.h"
#include "receiver/vocabulary.h"

namespace qx {

// The kind of control follows the row: Action rows get a button, Text read-back rows a label, and
// other rows with a key a list; the TX identity row has an empty key and gets none.
SettingControls::SettingControls(PageContext& ctx) : ctx_(ctx) {
  for (const Setting& s : ReceiverSettings()) {
    Resolved r;
    const std::string key(s.key);
    if (s.send == SendMode::Action)
      r.button = &ctx.form.button(key);
    else if (s.readback == ReadbackRule::Text)
      r.label = &ctx.form.label(key);
    else if (!key.empty())
      r.list = &ctx.form.combo(key);
    // Pushed for every row, even one with no control, so slot i stays row i.
    controls_.push_back(r);
  }
}

const SettingControls::Resolved& SettingControls::of(const Setting& s) const {
  const auto& rows = ReceiverSettings();
  // Only a reference into the vector ReceiverSettings() returns yields its row index here.
  const auto i = static_cast<std::size_t>(&s - rows.data());
  if (i >= controls_.size()) throw std::logic_error("not a row of the settings table");
  return controls_[i];
}

ComboBox& SettingControls::list(const Setting& s) const {
  ComboBox* c = of(s).list;
  if (!c) throw std::logic_error("no list for " + std::string(s.name));
  return *c;
}

Button& SettingControls::button(const Setting& s) const {
  Button* c = of(s).button;
  if (!c) throw std::logic_error("no button for " + std::string(s.name));
  return *c;
}

Label& SettingControls::label(const Setting& s) const {
  Label* c = of(s).label;
  if (!c) throw std::logic_error("no label for " + std::string(s.name));
  return *c;
}

void SettingControls::wireList(const Setting& s, Label& notice) {
  ComboBox& list = this->list(s);
  list.onSelect([this, &s, &list, &notice] {
    if (ctx_.state.reading) return;  // a read-back is setting the list
    const int index = list.selectedIndex();
    if (index < 0) return;  // a selection cleared from code sends nothing
    const auto line = CommandFor(s, index, list.itemText(index), ctx_.state.input_layout);
    if (!line) return;
    switch (s.send) {
      case SendMode::Waited:
      case SendMode::WaitedSilent:
        // Disabled while sendCommand waits, so no second choice is made on it during the
        // transaction.
        list.setEnabled(false);
        if (!ctx_.link.sendCommand(*line) && s.send == SendMode::Waited)
          ctx_.link.showNotice(notice, kSendFailText);
        list.setEnabled(true);
        break;
      case SendMode::NotWaited:
        ctx_.link.sendCommandNoWait(*line);
        break;
      // Not reached through wire, which wires neither kind as a list.
      case SendMode::Action:
      case SendMode::QueryOnly:
        break;
    }
  });
}

void SettingControls::wireAction(const Setting& s, Label& notice) {
  Button& button = this->button(s);
  button.onClick([this, &s, &button, &notice] {
    button.setEnabled(false);
    // Lets the disabled button repaint before the send blocks.
    ctx_.sv.pump.doEvents();
    if (!ctx_.link.sendCommand(ActionLine(s.word))) ctx_.link.showNotice(notice, kSendFailText);
    button.setEnabled(true);
  });
}

void SettingControls::wire(Section section, Label& notice) {
  for (const Setting& s : ReceiverSettings()) {
    if (s.section != section) continue;
    if (s.send == SendMode::Action)
      wireAction(s, notice);
    else if (s.send != SendMode::QueryOnly)
      wireList(s, notice);
  }
}

bool SettingControls::read(Section section, float pause_s) {
  for (const Setting* s : ReadQueries(section)) {
    const auto value = QueryStep(ctx_.link, std::string(s->word), pause_s);
    // Rows already applied keep their new values when a later query fails.
    if (!value) return false;
    applyReadback(*s, *value);
  }
  return true;
}

void SettingControls::readSection(Section section, Button& read_button, Label& notice) {
  const ReadSection& how = ReadSectionOf(section);
  // A read-back loop never starts inside another one.
  ReadingScope scope(ctx_.state, ctx_.link.trafficObserver(), how.name);
  if (!scope.started()) return;
  read_button.setEnabled(false);
  // The Projector section has no failure notice, so its failed Read shows nothing.
  if (!read(section, how.pause_s) && how.failure_notice)
    ctx_.link.showNotice(notice, kReadFailText);
  read_button.setEnabled(true);
}

void SettingControls::applyReadback(const Setting& s, std::string_view value) {
  switch (s.readback) {
    case ReadbackRule::None:
      return;
    case ReadbackRule::Text:
      label(s).setText(std::string(value));
      return;
    case ReadbackRule::InputLayout: {
      // The TX identity is queried first in the Receiver Read, so the input row, queried later, is
      // matched against the refilled entries; a "TX" reply refills the list with Hdmi1, Hdmi2 and
      // Vga.
      ctx_.state.input_layout = LayoutFor(value);
      const Setting& input = InputSetting();
      ComboBox& list = this->list(input);
      list.clear();
      for (const Entry& e : EntriesOf(input, ctx_.state.input_layout)) list.addItem(e.shown);
      return;
    }
    case ReadbackRule::MatchValue:
    case ReadbackRule::Position:
    case ReadbackRule::ProjSwPosition:
    case ReadbackRule::AutoOff: {
      ComboBox& list = this->list(s);
      // Nothing leaves the list as it is; -1 goes to setSelectedIndex and clears it.
      const auto index = SelectionFor(
          s, value, list.count(), [&list](int i) { return list.itemText(i); },
          ctx_.state.input_layout);
      if (index) list.setSelectedIndex(*index);
      return;
    }
  }
}

}  // namespace qx
