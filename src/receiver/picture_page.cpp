#include "receiver/picture_page.h"

#include "receiver/readback.h"
#include "receiver/setting_controls.h"

namespace qx {

namespace {

constexpr float kReadPause = 0.1f;

}  // namespace

PicturePage::PicturePage(PageContext& ctx) : ctx_(ctx) {
  // The five lists and the Reset button.
  WireSettings(ctx, Section::Picture, ctx.form.label("lab_pic_reply"));
  ctx.form.button("cmd_pic_read").onClick([this] { Read(); });
}

void PicturePage::Read() {
  ReadingScope scope(ctx_.state);
  if (!scope.started()) return;
  Button& button = ctx_.form.button("cmd_pic_read");
  button.setEnabled(false);
  if (!ReadSettings(ctx_, Section::Picture, kReadPause))
    ctx_.link.showNotice(ctx_.form.label("lab_pic_reply"), kReadFailText);
  button.setEnabled(true);
}

}  // namespace qx
