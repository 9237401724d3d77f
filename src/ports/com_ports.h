#pragma once
// COM1 to COM9 as the Ports dialog shows and changes them: where each COM port leads and why,
// whether that is there now, the choices offered, the check of a typed choice, and the writing
// of the COMn links. The links are the one store of assignments, read by the window and
// qx-zenk-ctl alike.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/services.h"
#include "ports/serial_devices.h"

namespace qx {

inline constexpr int kComPortCount = 9;

// The folders where COMn names are looked for, in order: the per-user folder first (an installed
// tool's program directory is not its users' to change), then the program directory; once when
// they are the same.
std::vector<std::string> ComLinkDirs(const std::string& user_dir, const std::string& program_dir);

// "<dir>/COMn".
std::string ComLinkPath(const std::string& dir, int number);

// What the name COMn opens: the entry "<dir>/COMn" of the first of dirs where that name is there
// (a link to a device, a device, or a link that leads nowhere, whose open then reports the
// missing target), else the built-in port /dev/ttyS<n-1>. The window, qx-zenk-ctl and the Ports
// dialog all look COM names up this way.
struct ComName {
  std::string path;                // what is opened
  std::optional<std::size_t> dir;  // the index in dirs of the folder that decides; none: built in
};
ComName FindComName(SystemFiles& fs, const std::vector<std::string>& dirs, int number);

// Where a COM port's target comes from.
enum class ComSource {
  UserLink,     // a COMn link in the per-user folder
  ProgramLink,  // a COMn link in the program directory (an administrator's)
  Fallback,     // no link: /dev/ttyS<n-1>
};

// Whether the target is there now.
enum class TargetStatus { Present, Missing, NoPermission, Busy, Network, NoUart };

struct ComRow {
  int number = 0;
  ComSource source = ComSource::Fallback;
  std::string link;    // the COMn link that decides (empty for the fallback)
  std::string target;  // what the port leads to: the link's text, or /dev/ttyS<n-1>
  TargetStatus status = TargetStatus::Missing;
  std::string group;        // NoPermission: the group to join
  bool ours = false;        // Busy: this program holds it (the window's own link)
  std::string user_choice;  // the per-user link's text, empty when there is none
  std::string short_name;   // ttyUSB0, HOST:PORT

  std::string name() const { return "COM" + std::to_string(number); }
  // "per-user link", "administrator's link in the program directory", "no link: the built-in
  // port"
  std::string sourceText() const;
  // "present", "missing", "no permission: join the group dialout", "busy", "serial server at
  // 127.0.0.1:4001", "no UART behind /dev/ttyS0", "open in this window"
  std::string statusText() const;
  // One line a screen reader speaks for the row: "COM2 leads to /dev/ttyUSB0 (ttyUSB0), per-user
  // link, present".
  std::string summary() const;
};

// One entry of a row's list: the value stored, and the text shown (the value and what it is).
struct ComChoice {
  std::string value;
  std::string text;
};

// What a first start proposes for COM1: the one USB serial adapter present, when no COM port has
// a link yet and exactly one adapter is plugged in (built-in ports do not count).
std::optional<SerialDevice> FirstStartProposal(const std::vector<ComRow>& rows,
                                               const std::vector<SerialDevice>& devices);

class ComPorts {
 public:
  // user_dir: the per-user folder, where the window looks first and the dialog writes;
  // program_dir: the program directory (the same folder for a build run from the tree).
  ComPorts(SystemFiles& fs, std::string user_dir, std::string program_dir);

  ComRow row(int number);
  std::vector<ComRow> rows();
  const std::string& userDir() const { return user_dir_; }

  // The entries offered in every row's list: the detected devices (by their stored names), then
  // every address or path the rows already use, each once.
  static std::vector<ComChoice> Choices(const std::vector<SerialDevice>& devices,
                                        const std::vector<ComRow>& rows);
  // The value a list's text stands for: the value of an entry whose shown text it is, else the
  // text itself with surrounding blanks removed.
  static std::string ValueOf(const std::string& text, const std::vector<ComChoice>& choices);
  // What is wrong with a value (empty: no assignment), or nothing when it may be stored: an
  // absolute device path, or a tcp:// or rfc2217:// address.
  static std::optional<std::string> Problem(const std::string& value);

  struct WriteResult {
    bool ok = true;
    std::string error;  // what failed, in words, when !ok
  };
  // Makes the per-user links say wanted (COM number -> value; an empty value removes the
  // per-user link; numbers left out are left alone). Either every change is made or none:
  // each new link is first made beside its place under a temporary name, and only when all of
  // them are made are they renamed over the old ones, each in one step.
  WriteResult write(const std::map<int, std::string>& wanted);

 private:
  SystemFiles& fs_;
  std::string user_dir_;
  std::string program_dir_;
};

}  // namespace qx
