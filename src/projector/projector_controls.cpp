#include "projector/projector_controls.h"

#include "receiver/readback.h"

namespace qx {

ProjectorControls::ProjectorControls(PageContext& ctx, SettingControls& settings, Label& notice)
    : settings_(settings), read_button_(ctx.form.button("cmd_read_proj")), notice_(notice) {
  // Their waited sends and their Read report no failure, so the notice is never shown from here.
  settings.wire(Section::Projector, notice);
  read_button_.onClick([this] { read(); });
}

void ProjectorControls::read() { settings_.readSection(Section::Projector, read_button_, notice_); }

}  // namespace qx
