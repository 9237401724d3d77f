#include "receiver/panel_keys.h"

#include <string_view>

#include "receiver/vocabulary.h"

namespace qx {

namespace {

struct Key {
  const char* button;
  int code;  // the letter key's code: the upper-case character
  std::string_view word;
};
constexpr Key kKeys[3] = {{"cmd_btn_menu", 'J', kKeyMenuWord},
                          {"cmd_btn_minus", 'K', kKeyMinusWord},
                          {"cmd_btn_plus", 'L', kKeyPlusWord}};

}  // namespace

PanelKeys::PanelKeys(PageContext& ctx) : ctx_(ctx) {
  for (const Key& key : kKeys) {
    const std::string_view word = key.word;
    // Every click sends at once: no pause, no test of a running Delay.
    ctx.form.button(key.button).onClick([this, word] {
      if (ctx_.state.page != PageId::ControlPanel) return;
      ctx_.link.sendCommandNoWait(KeyLine(word));
    });
  }
}

void PanelKeys::keyDown(int key_code, int /*shift: any Shift, Ctrl or Alt state counts*/) {
  if (ctx_.state.page != PageId::ControlPanel) return;
  for (const Key& key : kKeys) {
    if (key.code != key_code) continue;
    // Presses during any Delay (this pause included, so a held key's repeats) are dropped.
    if (ctx_.link.delayActive()) return;
    ctx_.link.sendCommandNoWait(KeyLine(key.word));
    ctx_.link.delay(kKeyRepeatPause);
    return;
  }
}

}  // namespace qx
