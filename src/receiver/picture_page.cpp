/*
 * Binds the Picture section of the shared setting controls to this page's notice label and read
 * button; Read hands the section's readback to SettingControls.
 */
#include "receiver/picture_page.h"

#include "receiver/readback.h"

namespace qx {

PicturePage::PicturePage(PageContext& ctx, SettingControls& settings)
    : settings_(settings),
      notice_(ctx.form.label("lab_pic_reply")),
      read_button_(ctx.form.button("cmd_pic_read")) {
  settings.wire(Section::Picture, notice_);
  read_button_.onClick([this] { read(); });
}

void PicturePage::read() { settings_.readSection(Section::Picture, read_button_, notice_); }

}  // namespace qx
