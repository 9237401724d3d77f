#include "projector/projector_controls.h"

#include "receiver/readback.h"

namespace qx {

namespace {

constexpr float kReadPause = 0.1f;

}  // namespace

ProjectorControls::ProjectorControls(PageContext& ctx, SettingControls& settings, Label& notice)
    : ctx_(ctx), settings_(settings), read_button_(ctx.form.button("cmd_read_proj")) {
  // Their waited sends report no failure, so the notice is never shown from here.
  settings.wire(Section::Projector, notice);
  read_button_.onClick([this] { read(); });
}

void ProjectorControls::read() {
  // A read-back loop never starts inside another one.
  ReadingScope scope(ctx_.state, ctx_.link.trafficObserver(), "Projector");
  if (!scope.started()) return;
  read_button_.setEnabled(false);
  settings_.read(Section::Projector, kReadPause);  // a failure ends it silently
  read_button_.setEnabled(true);
}

}  // namespace qx
