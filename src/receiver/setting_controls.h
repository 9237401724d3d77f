#pragma once
// The window's controls driven from the settings table: each row's control resolved once when
// the window is built, each section's lists and action buttons wired by their rows, the Reads
// that query a section's rows in table order, and the read-back that sets a row's control from
// a reply value.

#include <string_view>
#include <vector>

#include "link/page_context.h"
#include "receiver/settings_table.h"

namespace qx {

class SettingControls {
 public:
  // Resolves the control of every row: a list, an action button or a read-back label. A row
  // whose control is missing from the window, or of another kind, throws std::logic_error
  // naming its key.
  explicit SettingControls(PageContext& ctx);
  SettingControls(const SettingControls&) = delete;
  SettingControls& operator=(const SettingControls&) = delete;

  // Wires the lists and action buttons of section's rows. A choice is sent as its row says,
  // never while a read-back sets the lists; a Waited choice or an action without an answer
  // shows "Send fail !" on notice.
  void wire(Section section, Label& notice);

  // Queries the rows section's Read queries, in order, pausing pause_s after each query, and
  // sets each row's control from its reply. Stops at the first query without a usable reply
  // and returns false. Callers hold `reading` raised around it (ReadingScope).
  bool read(Section section, float pause_s);
  // The Read button of a section: runs its Read as ReadSectionOf(section) describes it (unless
  // another read-back runs), with read_button disabled meanwhile and the failure notice shown in
  // notice when the section has one.
  void readSection(Section section, Button& read_button, Label& notice);

  // Sets the control of row s from a read-back value: selects the entry the value names (or
  // leaves the list as it is), shows a Text row's value, or refills the input list for the TX
  // identity. A selection runs the list's handler, which sends it back unless `reading` is
  // raised.
  void applyReadback(const Setting& s, std::string_view value);

  ComboBox& list(const Setting& s) const;
  Button& button(const Setting& s) const;
  Label& label(const Setting& s) const;

 private:
  struct Resolved {
    ComboBox* list = nullptr;
    Button* button = nullptr;
    Label* label = nullptr;
  };
  const Resolved& of(const Setting& s) const;
  void wireList(const Setting& s, Label& notice);
  void wireAction(const Setting& s, Label& notice);

  PageContext& ctx_;
  std::vector<Resolved> controls_;  // by row, in table order
};

}  // namespace qx
