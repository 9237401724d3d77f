#pragma once
// What qx-zenk-ctl does with one receiver: info, read, apply (and set), key. Each runs on the
// link's transport and leaves its outcome in a PortResult; nothing here prints.

#include <string>
#include <vector>

#include "ctl/settings_file.h"
#include "link/transport.h"

namespace qx::ctl {

// Exit codes of the tool (also per port).
enum ExitCode : int {
  kExitOk = 0,
  kExitVerifyFailed = 1,  // apply/set: the receiver reports other values than were sent
  kExitUsage = 2,         // bad arguments, a refused settings file
  kExitPortError = 3,     // the port could not be opened
  kExitNoReply = 4,       // no reply, a reply for another word, or the port lost
};

struct Difference {
  std::string name;
  std::string sent;  // as given
  std::string read;  // as read back; "" with read_ok false when it selects no entry
};

struct PortResult {
  int exit = kExitOk;
  std::string error;                 // why it failed, for standard error
  std::vector<ReadValue> values;     // read
  std::vector<std::string> applied;  // apply/set: names sent, in order
  std::vector<std::string> not_applied;
  std::vector<Difference> differences;
  std::string fw_receiver, fw_transmitter;  // info
  bool fw_receiver_ok = false, fw_transmitter_ok = false;
  std::vector<std::string> dry_lines;  // --dry-run: the lines it would send
};

// The transport of one open port, or nothing in dry-run mode: then each line is recorded in
// result.dry_lines instead of being sent.
class Wire {
 public:
  Wire(Transport* transport, PortResult& result) : t_(transport), result_(result) {}
  bool dry() const { return t_ == nullptr; }
  // Sends line and waits for the reply that begins with word (counted: the display commands'
  // counted form).
  Reply ask(const std::string& line, const std::string& word, bool counted = false);
  // Sends line without taking its answer for a reply; false when the port is gone.
  bool tell(const std::string& line);
  void pause(float s);

 private:
  Transport* t_;
  PortResult& result_;
};

// Both firmware versions; queries only.
void RunInfo(Wire& wire, PortResult& result);
// Every setting (or only those in wanted when it is not empty), in AllSettings() order.
void RunRead(Wire& wire, ListSources src, PortResult& result,
             const std::vector<const Setting*>& wanted = {});
// Sends the settings as the window sends them, reads them back and compares. A setting sent
// without waiting still waits for its answer, so that the answer is not taken for the answer to
// its query in the read-back. Stops at the first setting whose confirmation does not come (the
// rest are listed as not applied).
void RunApply(Wire& wire, ListSources src, const ParsedSettings& settings, PortResult& result);
// Presses a front-panel key ("menu", "minus", "plus") repeat times, 0.1 s apart.
void RunKey(Wire& wire, const std::string& key, int repeat, PortResult& result);

// The command word of a key name, or "" for an unknown name.
std::string KeyWord(const std::string& key);

}  // namespace qx::ctl
