#pragma once
// The Projector Controls frame: Auto Display On / Off and the ProjSW time are sent when chosen,
// as their rows of the settings table say; Read asks the receiver for all three and sets the
// lists.

#include "link/page_context.h"
#include "receiver/setting_controls.h"

namespace qx {

class ProjectorControls {
 public:
  // Wires the projector rows of the settings table and cmd_read_proj.
  ProjectorControls(PageContext& ctx, SettingControls& settings, Label& notice);

  // cmd_read_proj: queries the three rows in table order and sets the lists; ends silently at
  // the first query without a usable reply.
  void read();

 private:
  SettingControls& settings_;
  Button& read_button_;
  Label& notice_;  // the Projector page's notice: its Read fails silently
};

}  // namespace qx
