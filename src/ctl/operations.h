#pragma once
// What qx-zenk-ctl does with one receiver: info, read, apply (and set), key. Each runs on the
// link's transport and leaves its outcome in a PortResult; nothing here prints.

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ctl/settings_file.h"
#include "link/transport.h"

namespace qx::ctl {

// Exit codes of the tool (also per port).
enum ExitCode : int {
  kExitOk = 0,
  kExitVerifyFailed = 1,   // apply/set: the receiver reports other values than were sent
  kExitUsage = 2,          // bad arguments, a refused settings file
  kExitPortError = 3,      // the port could not be opened
  kExitNoReply = 4,        // no reply, a reply for another word, or the port lost
  kExitDiffers = 5,        // check: the receiver holds other values than the file wants
  kExitOutput = 6,         // the results could not be written (standard output, -o files)
  kExitInterrupted = 130,  // stopped by SIGINT or SIGTERM after the transaction under way
};

// What became of each setting of an apply.
enum class SettingState {
  Unchanged,    // the receiver held the wanted value already: not sent
  Changed,      // sent, read back and verified
  Failed,       // sent, and the receiver reports another value
  NotVerified,  // sent (or under way) but not read back: the apply stopped first
  NotSent,      // the apply stopped before it
};
const char* StateText(SettingState state);

struct SettingReport {
  const Setting* setting = nullptr;
  std::string wanted;                 // as given
  std::optional<std::string> before;  // as the receiver reported it before (shown text)
  SettingState state = SettingState::NotSent;
};

struct Difference {
  std::string name;
  std::string sent;  // as given
  std::string read;  // as read back; "" with read_ok false when it selects no entry
};

struct PortResult {
  std::string port;  // the port as given (its label), device: the path opened
  std::string device;
  int exit = kExitOk;
  std::string error;                 // why it failed, for standard error
  std::vector<ReadValue> values;     // read
  std::vector<std::string> applied;  // apply/set: names sent, in order
  std::vector<std::string> not_applied;
  std::vector<Difference> differences;
  std::string fw_receiver, fw_transmitter;  // info
  bool fw_receiver_ok = false, fw_transmitter_ok = false;
  std::vector<std::string> dry_lines;   // --dry-run: the lines it would send
  std::vector<SettingReport> settings;  // apply/set: each setting's state, in order
  bool changed = false;                 // apply/set: a setting was sent; check: one differs
  std::optional<InputLayout> layout;    // read: the input list's layout, when it was asked
  std::string written_to;               // read -o: the file the settings went to
  std::string note;                     // probe: why no receiver answered there
};

struct WireOptions {
  std::uint32_t pace_ms = 0;                // a gap before each line, for a slow receiver
  const std::atomic<bool>* stop = nullptr;  // set by SIGINT or SIGTERM
  // Told how far the operation is ("reading 12/29"), for a progress line.
  std::function<void(const std::string&)> progress;
};

// The transport of one open port, or nothing in dry-run mode: then each line is recorded in
// result.dry_lines instead of being sent.
class Wire {
 public:
  Wire(Transport* transport, PortResult& result, WireOptions options = {})
      : t_(transport), result_(result), options_(options) {}
  bool dry() const { return t_ == nullptr; }
  // An interrupt asked the tool to stop: the caller ends after the transaction under way.
  bool stopped() const { return options_.stop && options_.stop->load(); }
  // Sends line and waits for the reply that begins with word (counted: the display commands'
  // counted form).
  Reply ask(const std::string& line, const std::string& word, bool counted = false);
  // Sends line without taking its answer for a reply (the transport still waits for it).
  SendResult tell(const std::string& line);
  void pause(float s);
  // What the operation does now ("reading", "sending", "verifying") and how far it is.
  void phase(const char* name) { phase_ = name; }
  void progress(int done, int total);

 private:
  void pace();

  Transport* t_;
  PortResult& result_;
  WireOptions options_;
  const char* phase_ = "reading";
};

// Both firmware versions; queries only.
void RunInfo(Wire& wire, PortResult& result);
// Every setting (or only those in wanted when it is not empty), in AllSettings() order.
void RunRead(Wire& wire, ListSources src, PortResult& result,
             const std::vector<const Setting*>& wanted = {});
// Reads the settings and compares them with the wanted values; sends nothing. Exit kExitDiffers
// with the differences (sent: wanted, read: the receiver's) when any differs.
void RunCheck(Wire& wire, ListSources src, const ParsedSettings& settings, PortResult& result);
// Reads the settings first and sends those that differ (all of them with all), as the window
// sends them; reads them back and compares. A setting sent without waiting still waits for its
// answer, so that the answer is not taken for the answer to its query in the read-back. Stops
// at the first setting whose confirmation does not come, and on an interrupt; each setting's
// state says what became of it.
void RunApply(Wire& wire, ListSources src, const ParsedSettings& settings, PortResult& result,
              bool all = false);
// Presses a front-panel key ("menu", "minus", "plus") repeat times, kKeyRepeatPause apart; each
// press must be answered.
void RunKey(Wire& wire, const std::string& key, int repeat, PortResult& result);

// The command word of a key name, or "" for an unknown name.
std::string KeyWord(const std::string& key);

}  // namespace qx::ctl
