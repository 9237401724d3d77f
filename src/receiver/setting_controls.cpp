#include "receiver/setting_controls.h"

#include "receiver/readback.h"
#include "receiver/vocabulary.h"

namespace qx {

namespace {

// The line the list's present selection sends, or nothing (no selection, no argument).
std::optional<std::string> lineFor(const PageContext& ctx, const Setting& s, ComboBox& list) {
  const int index = list.selectedIndex();
  if (index < 0) return std::nullopt;  // a selection cleared from code sends nothing
  return CommandFor(s, index, list.itemText(index), ctx.state.input_layout);
}

void wireList(PageContext& ctx, const Setting& s, Label& notice) {
  ComboBox& list = ctx.form.combo(std::string(s.key));
  list.onSelect([&ctx, &s, &list, &notice] {
    if (ctx.state.reading) return;  // a read-back is setting the list
    const auto line = lineFor(ctx, s, list);
    if (!line) return;
    switch (s.send) {
      case SendMode::Waited:
      case SendMode::WaitedSilent:
        list.setEnabled(false);
        if (!ctx.link.sendCommand(*line) && s.send == SendMode::Waited)
          ctx.link.showNotice(notice, kSendFailText);
        list.setEnabled(true);
        break;
      case SendMode::NotWaited:
        ctx.link.sendCommandNoWait(*line);
        break;
      case SendMode::Action:
      case SendMode::QueryOnly:
        break;
    }
  });
}

void wireAction(PageContext& ctx, const Setting& s, Label& notice) {
  Button& button = ctx.form.button(std::string(s.key));
  button.onClick([&ctx, &s, &button, &notice] {
    button.setEnabled(false);
    ctx.sv.pump.doEvents();
    if (!ctx.link.sendCommand(ActionLine(s.word))) ctx.link.showNotice(notice, kSendFailText);
    button.setEnabled(true);
  });
}

}  // namespace

void WireSettings(PageContext& ctx, Section section, Label& notice) {
  for (const Setting& s : ReceiverSettings()) {
    if (s.section != section) continue;
    if (s.send == SendMode::Action)
      wireAction(ctx, s, notice);
    else if (s.send != SendMode::QueryOnly)
      wireList(ctx, s, notice);
  }
}

bool ReadSettings(PageContext& ctx, Section section, float pause_s) {
  for (const Setting* s : ReadQueries(section)) {
    const auto value = QueryStep(ctx.link, std::string(s->word), pause_s);
    if (!value) return false;
    ApplyReadback(ctx, *s, *value);
  }
  return true;
}

void ApplyReadback(PageContext& ctx, const Setting& s, std::string_view value) {
  switch (s.readback) {
    case ReadbackRule::None:
      return;
    case ReadbackRule::Text:
      ctx.form.label(std::string(s.key)).setText(std::string(value));
      return;
    case ReadbackRule::InputLayout: {
      ctx.state.input_layout = LayoutFor(value);
      const Setting& input = InputSetting();
      ComboBox& list = ctx.form.combo(std::string(input.key));
      list.clear();
      for (const Entry& e : EntriesOf(input, ctx.state.input_layout)) list.addItem(e.shown);
      return;
    }
    default: {
      ComboBox& list = ctx.form.combo(std::string(s.key));
      const auto index = SelectionFor(
          s, value, list.count(), [&list](int i) { return list.itemText(i); },
          ctx.state.input_layout);
      if (index) list.setSelectedIndex(*index);
      return;
    }
  }
}

}  // namespace qx
