#pragma once
// The receiver settings frame fra_wp_ctrl: every list sends its option when chosen and the
// System Reset and VGA auto adjust buttons start their actions, as their rows of the settings
// table say; Read sets the frame from the receiver, Get shows the firmware versions.

#include "link/page_context.h"
#include "receiver/setting_controls.h"

namespace qx {

class ReceiverPage {
 public:
  // Wires the receiver rows of the settings table, cmd_ctrl_read and cmd_info.
  ReceiverPage(PageContext& ctx, SettingControls& settings);

  // cmd_ctrl_read: queries the receiver rows its Read queries, in table order, and sets the
  // frame from the replies; stops at the first failure with "Read fail !".
  void read();
  // cmd_info: both firmware versions and the TX baud rate; each query without a reply shows
  // "Send fail !". Replies are cut by length alone, without checking the word.
  void getVersions();

 private:
  PageContext& ctx_;
  SettingControls& settings_;
  Label& notice_;
  Button& read_button_;
  Button& get_button_;
  const Setting& rx_version_;
  const Setting& tx_version_;
  const Setting& tx_baudrate_;
};

}  // namespace qx
