#include "projector/projector_controls.h"

#include "receiver/readback.h"
#include "receiver/setting_controls.h"

namespace qx {

namespace {

constexpr float kReadPause = 0.1f;

}  // namespace

ProjectorControls::ProjectorControls(PageContext& ctx) : ctx_(ctx) {
  // Their waited sends report no failure, so the notice is never shown from here.
  WireSettings(ctx, Section::Projector, ctx.form.label("lab_proj_reply"));
  ctx.form.button("cmd_read_proj").onClick([this] { Read(); });
}

void ProjectorControls::Read() {
  // A read-back loop never starts inside another one.
  ReadingScope scope(ctx_.state);
  if (!scope.started()) return;
  Button& read = ctx_.form.button("cmd_read_proj");
  read.setEnabled(false);
  ReadSettings(ctx_, Section::Projector, kReadPause);  // a failure ends it silently
  read.setEnabled(true);
}

}  // namespace qx
