/*
 * Builds the rows of the Ports dialog for COM1 to COM9 and writes the per-user COMn links.
 * ComPorts::row resolves a number through FindComName over ComLinkDirs, reads where the deciding
 * link leads, and classifies that target through the injected SystemFiles. Choices, ValueOf and
 * Problem turn a list entry into a value to store and check it. write changes only the per-user
 * folder: temporary links first, then renames into place.
 */
#include "ports/com_ports.h"

#include <algorithm>
#include <set>

#include "format/text.h"
#include "net/telnet_codec.h"

namespace qx {

// The per-user folder is always index 0, so FindComName's dir index 0 means a user link; when both
// paths are equal there is one entry and no program link can be reported.
std::vector<std::string> ComLinkDirs(const std::string& user_dir, const std::string& program_dir) {
  std::vector<std::string> dirs{user_dir};
  if (program_dir != user_dir) dirs.push_back(program_dir);
  return dirs;
}

std::string ComLinkPath(const std::string& dir, int number) {
  return dir + "/COM" + std::to_string(number);
}

// A link counts even when its target is gone, so a dangling per-user link still hides the program
// directory's link. Example: number 3 with no entry in either folder gives /dev/ttyS2 and no dir.
ComName FindComName(SystemFiles& fs, const std::vector<std::string>& dirs, int number) {
  for (std::size_t i = 0; i < dirs.size(); ++i) {
    const std::string path = ComLinkPath(dirs[i], number);
    if (fs.readLink(path).has_value() || fs.state(path).exists) return {path, i};
  }
  return {"/dev/ttyS" + std::to_string(number - 1), std::nullopt};
}

// Any row with a link ends the proposal; among devices only USB ones count, none leaving adapter
// empty and a second one returning nothing.
std::optional<SerialDevice> FirstStartProposal(const std::vector<ComRow>& rows,
                                               const std::vector<SerialDevice>& devices) {
  for (const ComRow& r : rows)
    if (r.source != ComSource::Fallback) return std::nullopt;
  std::optional<SerialDevice> adapter;
  for (const SerialDevice& d : devices) {
    if (!d.usb) continue;
    if (adapter) return std::nullopt;  // several: the user chooses in the dialog
    adapter = d;
  }
  return adapter;
}

std::string ComRow::sourceText() const {
  switch (source) {
    case ComSource::UserLink:
      return "per-user link";
    case ComSource::ProgramLink:
      return "administrator's link in the program directory";
    case ComSource::Fallback:
      break;
  }
  return "no link: the built-in port";
}

std::string ComRow::statusText() const {
  switch (status) {
    case TargetStatus::Present:
      return "present";
    case TargetStatus::Missing:
      return "missing";
    case TargetStatus::NoPermission:
      return "no permission: join the group " + (group.empty() ? std::string("dialout") : group);
    case TargetStatus::Busy:
      return ours ? "open in this window" : "busy: another program has it open";
    case TargetStatus::Network:
      return "serial server at " + short_name;
    case TargetStatus::NoUart:
      break;
  }
  return "no UART behind " + target;
}

std::string ComRow::summary() const {
  std::string s = name() + " leads to " + target;
  // The short name is left out when it adds nothing: empty, equal to the target, or already inside
  // the Network status text.
  if (!short_name.empty() && short_name != target && status != TargetStatus::Network)
    s += " (" + short_name + ")";
  return s + ", " + sourceText() + ", " + statusText();
}

ComPorts::ComPorts(SystemFiles& fs, std::string user_dir, std::string program_dir)
    : fs_(fs), user_dir_(std::move(user_dir)), program_dir_(std::move(program_dir)) {}

ComRow ComPorts::row(int number) {
  ComRow r;
  r.number = number;
  // The serial port's own lookup.
  const ComName name = FindComName(fs_, ComLinkDirs(user_dir_, program_dir_), number);
  if (name.dir) {
    r.source = *name.dir == 0 ? ComSource::UserLink : ComSource::ProgramLink;
    r.link = name.path;
  }
  // Read apart from the deciding link: this is the per-user entry's link text, empty when that
  // entry is no link.
  if (const auto held = fs_.readLink(ComLinkPath(user_dir_, number))) r.user_choice = *held;
  // With no link the target is the built-in port; an entry under the COMn name that is no link (a
  // device file) reads as its own path.
  r.target = r.link.empty() ? name.path : fs_.readLink(r.link).value_or(r.link);
  r.short_name = ShortDeviceName(fs_, r.target);
  if (net::LooksLikePortUrl(r.target)) {
    r.status = TargetStatus::Network;
    return r;
  }
  const std::string path = r.link.empty() ? r.target : r.link;
  const PathState st = fs_.state(path);
  // The first check that holds decides: missing before no UART, then permission, then busy.
  if (!st.exists)
    r.status = TargetStatus::Missing;
  else if (NoUartBehind(fs_, path))
    r.status = TargetStatus::NoUart;
  else if (!st.may_open) {
    r.status = TargetStatus::NoPermission;
    r.group = st.group;
  } else if (st.busy) {
    r.status = TargetStatus::Busy;
    r.ours = st.ours;
  } else
    r.status = TargetStatus::Present;
  return r;
}

std::vector<ComRow> ComPorts::rows() {
  std::vector<ComRow> out;
  for (int n = 1; n <= kComPortCount; ++n) out.push_back(row(n));
  return out;
}

std::vector<ComChoice> ComPorts::Choices(const std::vector<SerialDevice>& devices,
                                         const std::vector<ComRow>& rows) {
  std::vector<ComChoice> out;
  std::set<std::string> seen;
  // Devices come first, keyed by stored name, so a row's target equal to a listed device keeps
  // that device's descriptive text; fallback rows' /dev/ttyS paths are never added here.
  for (const SerialDevice& d : devices)
    if (seen.insert(d.stored()).second)
      out.push_back(
          {d.stored(), d.stored() + "  (" + d.kernel_name + ": " + d.description() + ")"});
  for (const ComRow& r : rows)
    if (r.source != ComSource::Fallback && seen.insert(r.target).second)
      out.push_back({r.target, r.target});
  return out;
}

std::string ComPorts::ValueOf(const std::string& text, const std::vector<ComChoice>& choices) {
  for (const ComChoice& c : choices)
    if (c.text == text) return c.value;
  return Trim(text, " \t\r\n");
}

std::optional<std::string> ComPorts::Problem(const std::string& value) {
  if (value.empty()) return std::nullopt;
  if (net::LooksLikePortUrl(value)) {
    if (net::ParsePortUrl(value)) return std::nullopt;
    return "\"" + value +
           "\" is no valid address: write tcp://HOST:PORT or rfc2217://HOST:PORT (an IPv6 "
           "address in brackets)";
  }
  // Only the form is checked: any path beginning with / passes, whether or not it exists.
  if (value.front() != '/')
    return "\"" + value +
           "\" is neither a device path (beginning with /, such as /dev/ttyUSB0) nor a tcp:// or "
           "rfc2217:// address";
  return std::nullopt;
}

ComPorts::WriteResult ComPorts::write(const std::map<int, std::string>& wanted) {
  WriteResult result;
  const auto fail = [&result](std::string what) {
    result.ok = false;
    result.error = std::move(what);
    return result;
  };
  // Only what differs from the links as they are.
  std::map<int, std::string> changes;
  // Every value is checked before any file is touched, so one bad entry changes nothing; numbers
  // outside 1 to kComPortCount are skipped without an error.
  for (const auto& [n, value] : wanted) {
    if (n < 1 || n > kComPortCount) continue;
    if (const auto problem = Problem(value))
      return fail("COM" + std::to_string(n) + ": " + *problem);
    // A missing link compares as "", so an empty value is a change only when some other entry sits
    // at the COMn path.
    if (fs_.readLink(ComLinkPath(user_dir_, n)).value_or("") != value ||
        (value.empty() && fs_.state(ComLinkPath(user_dir_, n)).exists))
      changes[n] = value;
  }
  if (changes.empty()) return result;
  if (std::string e = fs_.makeDir(user_dir_); !e.empty())
    return fail("cannot create the folder " + user_dir_ + ": " + e);
  // Every new link first under a temporary name beside its place.
  std::vector<std::pair<std::string, std::string>> made;  // temporary -> final
  const auto undo = [&] {
    for (const auto& m : made) fs_.remove(m.first);
  };
  // Empty values make no temporary link; their links are removed last, after every new link is in
  // place. The map visits COM numbers in ascending order.
  for (const auto& [n, value] : changes) {
    if (value.empty()) continue;
    const std::string final_path = ComLinkPath(user_dir_, n);
    const std::string temp = user_dir_ + "/.COM" + std::to_string(n) + ".new";
    fs_.remove(temp);  // left by a write that was cut short
    // undo removes the temporary links made so far; no final link has been touched yet.
    if (std::string e = fs_.makeLink(temp, value); !e.empty()) {
      undo();
      return fail("cannot write the link " + final_path + " in " + user_dir_ + ": " + e +
                  ". No link was changed.");
    }
    made.emplace_back(temp, final_path);
  }
  for (const auto& [temp, final_path] : made)
    if (std::string e = fs_.rename(temp, final_path); !e.empty()) {
      undo();
      return fail("cannot replace the link " + final_path + ": " + e);
    }
  for (const auto& [n, value] : changes)
    if (value.empty())
      if (std::string e = fs_.remove(ComLinkPath(user_dir_, n)); !e.empty())
        return fail("cannot remove the link " + ComLinkPath(user_dir_, n) + ": " + e);
  return result;
}

}  // namespace qx
