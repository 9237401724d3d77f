/*
 * Takes option items in order with the shared item reader, stopping at the end of the text, at
 * "END", or at kMaxOptionItems.
 */
#include "receiver/option_items.h"

#include "format/item_reader.h"

namespace qx {

std::vector<std::string> OptionItems(const std::string& contents) {
  ItemReader reader(contents);
  std::vector<std::string> items;
  while (items.size() < static_cast<std::size_t>(kMaxOptionItems)) {
    auto item = reader.next();
    if (!item || *item == "END") break;
    items.push_back(std::move(*item));
  }
  return items;
}

}  // namespace qx
