#include "shell/option_lists.h"

#include "platform/item_reader.h"
#include "receiver/settings_table.h"

namespace qx {

int FillOptionList(ComboBox& list, const std::string& contents) {
  ItemReader reader(contents);
  int added = 0;
  while (added < kMaxOptionItems) {
    auto item = reader.next();
    if (!item || *item == "END") break;
    list.addItem(*item);
    ++added;
  }
  return added;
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
