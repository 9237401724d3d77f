#pragma once
// The picture adjustments frame fra_picture: five lists sent without waiting and Reset, as their
// rows of the settings table say, and Read.

#include "link/page_context.h"
#include "receiver/setting_controls.h"

namespace qx {

class PicturePage {
 public:
  // Wires the picture rows of the settings table (five lists, cmd_pic_rst) and cmd_pic_read.
  PicturePage(PageContext& ctx, SettingControls& settings);

  // cmd_pic_read: queries the five values; stops at the first failure with "Read fail !".
  void read();

 private:
  SettingControls& settings_;
  Label& notice_;
  Button& read_button_;
};

}  // namespace qx
