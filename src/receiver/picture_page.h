#pragma once
// The picture adjustments frame fra_picture: five lists sent without waiting, Read and Reset.

#include "link/page_context.h"

namespace qx {

class PicturePage {
 public:
  // Wires the picture rows of the settings table (five lists, cmd_pic_rst) and cmd_pic_read.
  explicit PicturePage(PageContext& ctx);

  // cmd_pic_read: queries the five values; stops at the first failure with "Read fail !".
  void Read();

 private:
  PageContext& ctx_;
};

}  // namespace qx
