#pragma once
// The window's controls driven from the settings table: each section's lists and action
// buttons wired by their rows, the Reads that query a section's rows in table order, and the
// read-back that sets a row's control from a reply value.

#include <string_view>

#include "link/page_context.h"
#include "receiver/settings_table.h"

namespace qx {

// Wires the lists and action buttons of section's rows. A choice is sent as its row says,
// never while a read-back sets the lists; a Waited choice or an action without an answer shows
// "Send fail !" on notice.
void WireSettings(PageContext& ctx, Section section, Label& notice);

// Queries the rows section's Read queries, in order, pausing pause_s after each query, and
// sets each row's control from its reply. Stops at the first query without a usable reply and
// returns false. Callers hold `reading` raised around it (ReadingScope).
bool ReadSettings(PageContext& ctx, Section section, float pause_s);

// Sets the control of row s from a read-back value: selects the entry the value names (or
// leaves the list as it is), shows a Text row's value, or refills the input list for the TX
// identity. A selection runs the list's handler, which sends it back unless `reading` is raised.
void ApplyReadback(PageContext& ctx, const Setting& s, std::string_view value);

}  // namespace qx
