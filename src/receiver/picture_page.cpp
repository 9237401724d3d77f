#include "receiver/picture_page.h"

#include "receiver/readback.h"

namespace qx {

namespace {

constexpr float kReadPause = 0.1f;

}  // namespace

PicturePage::PicturePage(PageContext& ctx, SettingControls& settings)
    : ctx_(ctx),
      settings_(settings),
      notice_(ctx.form.label("lab_pic_reply")),
      read_button_(ctx.form.button("cmd_pic_read")) {
  settings.wire(Section::Picture, notice_);
  read_button_.onClick([this] { read(); });
}

void PicturePage::read() {
  ReadingScope scope(ctx_.state, ctx_.link.trafficObserver(), "Picture");
  if (!scope.started()) return;
  read_button_.setEnabled(false);
  if (!settings_.read(Section::Picture, kReadPause)) ctx_.link.showNotice(notice_, kReadFailText);
  read_button_.setEnabled(true);
}

}  // namespace qx
