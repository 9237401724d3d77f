#pragma once
// The option list files of the program directory, read once at start-up into the lists of the
// auto-off time, the input resolution preference and the output resolution.

#include <string>
#include <vector>

#include "platform/form.h"
#include "platform/services.h"
#include "receiver/option_items.h"

namespace qx {

// Appends to list the items OptionItems takes from contents. Returns the number of entries
// added.
int FillOptionList(ComboBox& list, const std::string& contents);

// Fills the lists of the settings table that name an option file (cbo_output, cbo_standby and
// cbo_in_prefer from "output_reso.txt", "auto_off.txt" and "input_prefer.txt") from those files
// in the program directory. A file that is missing
// or cannot be read leaves its list empty; start-up goes on in every case.
void FillOptionLists(Form& form, FileSystem& files);

}  // namespace qx
