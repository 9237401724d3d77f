#pragma once
// The option list files of the program directory, read once at start-up into the lists of the
// auto-off time, the input resolution preference and the output resolution.

#include <string>
#include <vector>

#include "platform/form.h"
#include "platform/services.h"

namespace qx {

// At most this many entries are taken from one file (the entry counter is 16-bit).
inline constexpr int kMaxOptionItems = 32766;

// The entries of an option list file: the items of contents in the free item format, up to the
// item "END" (exact, case-sensitive, quoted or not), which is not taken and after which nothing
// is read. Without "END" every item is taken; past kMaxOptionItems items the rest is left out.
std::vector<std::string> OptionItems(const std::string& contents);

// Appends to list the items OptionItems takes from contents. Returns the number of entries
// added.
int FillOptionList(ComboBox& list, const std::string& contents);

// Fills the lists of the settings table that name an option file (cbo_output, cbo_standby and
// cbo_in_prefer from "output_reso.txt", "auto_off.txt" and "input_prefer.txt") from those files
// in the program directory. A file that is missing
// or cannot be read leaves its list empty; start-up goes on in every case.
void FillOptionLists(Form& form, FileSystem& files);

}  // namespace qx
