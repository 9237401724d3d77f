#pragma once
// The receiver settings frame fra_wp_ctrl: every list sends its option when chosen, and the
// System Reset and VGA auto adjust buttons start their actions, as their rows of the settings
// table say.

#include "link/page_context.h"

namespace qx {

class ReceiverPage {
 public:
  // Wires the lists and action buttons of the receiver rows of the settings table.
  explicit ReceiverPage(PageContext& ctx);
};

}  // namespace qx
