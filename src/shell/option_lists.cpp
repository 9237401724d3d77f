/*
 * Fills each receiver setting's list that names an option file with the items OptionItems parses
 * from that file in the program directory; settings without a file, or whose file cannot be read,
 * are passed over.
 */
#include "shell/option_lists.h"

#include "receiver/settings_table.h"

namespace qx {

int FillOptionList(ComboBox& list, const std::string& contents) {
  const std::vector<std::string> items = OptionItems(contents);
  for (const std::string& item : items) list.addItem(item);
  // Every item parsed is appended, so the count equals the number of items added.
  return static_cast<int>(items.size());
}

void FillOptionLists(Form& form, FileSystem& files) {
  const std::string dir = files.programDir() + files.separator();
  for (const Setting& s : ReceiverSettings()) {
    if (s.options_file.empty()) continue;
    auto contents = files.readFile(dir + std::string(s.options_file));
    if (!contents) continue;  // missing or unreadable: the list stays empty
    FillOptionList(form.combo(std::string(s.key)), *contents);
  }
}

}  // namespace qx
