#include "receiver/receiver_page.h"

#include "receiver/setting_controls.h"

namespace qx {

ReceiverPage::ReceiverPage(PageContext& ctx) {
  WireSettings(ctx, Section::Receiver, ctx.form.label("lab_ctrl_reply"));
}

}  // namespace qx
