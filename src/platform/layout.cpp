/*
 * Turns control keys into table entries, places controls in window coordinates and orders the
 * focusable controls for the keyboard. find matches keys through hasKey without building strings.
 * absoluteRect adds up offsets along the parent chain, using find at each step. ReadingOrder keeps
 * each container's place once, sorts by top, cuts rows and sorts each row by left.
 */
#include "platform/layout.h"

#include <algorithm>
#include <charconv>
#include <map>

namespace qx {

bool ControlSpec::hasKey(std::string_view k) const {
  if (index < 0) return k == name;
  // For name "cmd" and index 3, "cmd_3" passes. "cmd_" fails the size check, so digits below is
  // never empty.
  if (k.size() <= name.size() + 1 || k.compare(0, name.size(), name) != 0 || k[name.size()] != '_')
    return false;
  const std::string_view digits = k.substr(name.size() + 1);
  // Only the digits to_string would write: no sign, no leading zero.
  if (digits[0] < '0' || digits[0] > '9' || (digits[0] == '0' && digits.size() > 1)) return false;
  int n = -1;
  const auto [end, err] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
  return err == std::errc() && end == digits.data() + digits.size() && n == index;
}

Rect LayoutTable::absoluteRect(const ControlSpec& desc) const {
  Rect r = desc.rect;
  // Only left and top add up; width and height stay the control's own.
  for (const ControlSpec* p = find(desc.parent); p; p = find(p->parent)) {
    r.left += p->rect.left;
    r.top += p->rect.top;
  }
  return r;
}

std::vector<std::string> ReadingOrder(const LayoutTable& table) {
  struct Item {
    std::string key;
    Rect rect;
  };
  // Each container's place is worked out once: the controls name only a few containers, and
  // finding one goes through the whole table.
  std::map<std::string, Rect, std::less<>> containers;
  auto placeOf = [&](const ControlSpec& c) {
    if (c.parent.empty()) return c.rect;
    auto it = containers.find(c.parent);
    if (it == containers.end()) {
      const ControlSpec* p = table.find(c.parent);
      // A parent name missing from the table is stored as an empty Rect, so the control keeps its
      // own offsets.
      it = containers.emplace(c.parent, p ? table.absoluteRect(*p) : Rect{}).first;
    }
    Rect r = c.rect;
    r.left += it->second.left;
    r.top += it->second.top;
    return r;
  };
  std::vector<Item> items;
  for (const auto& c : table.controls) {
    const bool faceless = c.kind == ControlKind::Timer || c.kind == ControlKind::Frame ||
                          c.kind == ControlKind::PictureBox;
    if (faceless || !c.tab_stop) continue;
    items.push_back({c.key(), placeOf(c)});
  }
  // Ties keep the table's order.
  std::stable_sort(items.begin(), items.end(),
                   [](const Item& a, const Item& b) { return a.rect.top < b.rect.top; });
  std::vector<std::string> order;
  order.reserve(items.size());
  for (auto row = items.begin(); row != items.end();) {
    // A first item at top 100 with height 21 gives limit 110: a control at 108 joins the row, one
    // at 111 starts the next.
    const int limit = row->rect.top + row->rect.height / 2;
    auto end =
        std::find_if(row, items.end(), [limit](const Item& i) { return i.rect.top > limit; });
    std::stable_sort(row, end,
                     [](const Item& a, const Item& b) { return a.rect.left < b.rect.left; });
    for (auto i = row; i != end; ++i) order.push_back(i->key);
    row = end;
  }
  return order;
}

}  // namespace qx
