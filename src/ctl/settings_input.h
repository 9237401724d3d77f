#pragma once
// The settings a file gives to apply and check: the settings text, or the JSON of read --json
// (one port's object, a plain object of settings, or the list of several ports, each taking its
// own), checked whole. Reads bytes, never a file; nothing is printed.

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "ctl/settings_file.h"

namespace qx::ctl {

struct SettingsInput {
  ParsedSettings settings;                         // one set for every port
  std::map<std::string, ParsedSettings> per_port;  // or one per port, by the port's name
  std::vector<std::string> faults;                 // every fault, with where it is; empty: valid
};

// name: how the messages name the input ("room.txt", "(standard input)"). A UTF-8 byte order
// mark at the start is passed over. JSON values may be texts or numbers.
SettingsInput ParseSettingsInput(std::string_view bytes, const std::string& name,
                                 const ListSources& src);

}  // namespace qx::ctl
