#pragma once
// The option list files' items the in-process tests of qx-zenk-ctl read against.

#include "ctl/settings.h"

namespace qx::ctl {

inline ListSources sources() {
  ListSources s;
  s.files["auto_off.txt"] = {"Off", "30", "60"};
  s.files["input_prefer.txt"] = {"720p 50Hz", "1080p 60Hz"};
  s.files["output_reso.txt"] = {"480p 60Hz", "1080p 60Hz"};
  return s;
}

}  // namespace qx::ctl
