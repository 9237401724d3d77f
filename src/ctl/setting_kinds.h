#pragma once
// The rules of each kind of setting, in one place per kind: how a value given as text is
// checked, how a value is read from a query reply, the line that sends it, how a value is
// written in the settings text and the JSON, and how two values compare. The commands, the
// settings text and the operations ask a setting's kind (Setting::rules()) and never test which
// kind it is. Toolkit-free.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ctl/settings_file.h"

namespace qx::ctl {

// A value given as text, checked: the value an assignment keeps, or why it is refused.
struct Checked {
  std::optional<std::string> value;  // the entry's shown text, the display command's bytes
  std::string problem;               // the message when value is empty
};

class SettingKind {
 public:
  virtual ~SettingKind() = default;

  // The entries the setting offers (none for a value that is no list).
  virtual Entries entries(const Setting& s, const ListSources& src) const = 0;
  // Checks a value given as text ("Name = Value", NAME=VALUE).
  virtual Checked check(const Setting& s, std::string_view text, const ListSources& src) const = 0;

  // Whether the reply to its query comes in the counted form.
  virtual bool countedReply() const { return false; }
  // Takes the value of a query reply into v (shown, raw); the problem when the reply is not of
  // the setting's form.
  virtual std::optional<std::string> fromReply(const Setting& s, const std::string& reply,
                                               const ListSources& src, ReadValue& v) const = 0;

  // The settings of the same word that travel in one line with it (all of them must be given,
  // they are sent and fail together and one query reads them), named for the messages; nothing
  // for a setting that travels alone.
  virtual const char* together() const { return nullptr; }
  // The line that sends value (with the assignments of items that travel with it).
  virtual std::string line(const Setting& s, const std::string& value, const ListSources& src,
                           const std::vector<Assignment>& items) const = 0;

  // A value as the settings text and the JSON write it.
  virtual std::string written(const std::string& value) const { return value; }
  // The comment of the settings text for a reply that selects no value (after "# Name: ").
  virtual std::string noValueNote(const std::string& raw) const;
  // Whether a value read back is the value sent.
  virtual bool same(const std::string& sent, const std::string& read) const;
};

}  // namespace qx::ctl
