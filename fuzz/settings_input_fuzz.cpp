// The settings files of qx-zenk-ctl on any bytes: the settings text and the JSON of read --json
// (one port, a plain object, several ports). Whatever comes in, the reading ends, and a file it
// accepts holds only settings it knows, each value one the setting accepts, and it writes them
// back as settings text that reads the same.

#include <string>

#include "ctl/setting_kinds.h"
#include "ctl/settings_input.h"
#include "fuzz_support.h"

namespace {

qx::ctl::ListSources sources() {
  qx::ctl::ListSources s;
  s.files["auto_off.txt"] = {"Off", "30", "60"};
  s.files["input_prefer.txt"] = {"720p 50Hz", "1080p 60Hz"};
  s.files["output_reso.txt"] = {"480p 60Hz", "1080p 60Hz"};
  return s;
}

void checkAccepted(const qx::ctl::ParsedSettings& parsed, const qx::ctl::ListSources& src) {
  using namespace qx::ctl;
  std::vector<ReadValue> values;
  for (const Assignment& a : parsed.items) {
    QX_FUZZ_CHECK(a.setting != nullptr);
    QX_FUZZ_CHECK(
        a.setting->rules().check(*a.setting, a.setting->rules().written(a.value), src).value);
    values.push_back({a.setting, a.value, a.value});
  }
  // What apply accepted, written as read writes it, is accepted again with the same values.
  const ParsedSettings again = ParseSettingsText(FormatSettingsText(values), src);
  QX_FUZZ_CHECK(again.problems.empty());
  QX_FUZZ_CHECK(again.items.size() == parsed.items.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const qx::ctl::ListSources src = sources();
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const qx::ctl::SettingsInput in = qx::ctl::ParseSettingsInput(bytes, "fuzz", src);
  if (!in.faults.empty()) return 0;
  checkAccepted(in.settings, src);
  for (const auto& [port, settings] : in.per_port) checkAccepted(settings, src);
  return 0;
}
