#pragma once
// The commands of qx-zenk-ctl, one unit each (command_*.cpp), and what they share: the global
// options, the per-port threads and the output of their results.

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QJsonObject>
#include <QList>
#include <QStringList>
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ctl/operations.h"
#include "ctl/ports.h"
#include "platform/qt/qt_tls.h"

namespace qx::ctl {

// A little longer than the window's own wait for a reply (151 rounds of a 1 ms Delay).
inline constexpr int kDefaultTimeoutMs = 500;

// The global options, and the folders the ports and option files are found in.
struct Globals {
  bool json = false;
  bool dry = false;
  bool trace = false;
  bool trace_telnet = false;  // --trace=telnet: also the Telnet negotiation of network ports
  int timeout_ms = kDefaultTimeoutMs;
  int pace_ms = 0;    // --pace: a gap before each line
  QStringList ports;  // as given, COM1 when none
  // The room label of each port (--ports FILE), by its place in ports; "" for none.
  std::vector<std::string> labels;
  bool ports_given = false;  // --port or --ports was given (not the default COM1)
  std::string program_dir, state_dir;
  std::vector<std::string> link_dirs;
  TlsFiles tls;  // --tls-ca, --tls-cert, --tls-key (empty: the default files)
};

// One run of a command: its arguments after the command name, the parsed command line (for the
// command's own options) and the globals.
struct Invocation {
  const QCommandLineParser& parser;
  std::vector<std::string> args;
  Globals globals;
};

// What the help says of a command.
struct CommandText {
  const char* name;
  const char* syntax;   // its arguments as the usage line shows them ("FILE"), "" for none
  const char* summary;  // one line for the list of commands
  const char* help;     // the text of its help, after the usage line
};

class Command {
 public:
  explicit Command(const CommandText& text) : text_(text) {}
  virtual ~Command() = default;
  std::string name() const { return text_.name; }
  std::string syntax() const { return text_.syntax; }
  std::string summary() const { return text_.summary; }
  std::string help() const { return text_.help; }
  // Its own options, besides the global ones.
  virtual QList<QCommandLineOption> options() const { return {}; }
  // Runs it (a command without a syntax is given no arguments); returns the exit code.
  virtual int run(const Invocation& call) = 0;

 private:
  CommandText text_;
};

// The commands, one file each.
std::unique_ptr<Command> MakePortsCommand();
std::unique_ptr<Command> MakeInfoCommand();
std::unique_ptr<Command> MakeReadCommand();
std::unique_ptr<Command> MakeCheckCommand();
std::unique_ptr<Command> MakeApplyCommand();
std::unique_ptr<Command> MakeSetCommand();
std::unique_ptr<Command> MakeKeyCommand();
std::unique_ptr<Command> MakeProbeCommand();

// Text as it may go to a terminal: printable characters and valid UTF-8 as they are, line
// breaks and tabs kept, every other byte (control bytes such as ESC, bytes that are not UTF-8)
// written as \xNN.
std::string Escaped(std::string_view text);

// A line on standard error, escaped; lines of several threads do not mix.
void ErrLine(const std::string& text);
// Writes text to standard output (escaped unless raw, for JSON that escapes itself) and flushes
// it; false, with a message on standard error, when it could not be written (a full disk, a
// closed pipe).
bool WriteOut(const std::string& text, bool raw = false);

// SIGINT and SIGTERM set the flag that a Wire looks at between transactions, so that the
// transaction under way ends cleanly and the report says what was done.
void InstallStopSignals();
const std::atomic<bool>& StopRequested();
// The exit code after an interrupt: 130 for SIGINT, 143 for SIGTERM.
int InterruptedExit();
// A usage error: the message and where to find help. Returns kExitUsage.
int UsageError(const std::string& message);

// The ports of a --ports file: one port a line, optionally followed by its label ("COM3
// room-2.14"); blank lines and lines starting with # are passed over. The problem when a line
// holds more than two words.
struct PortList {
  QStringList ports;
  std::vector<std::string> labels;
  bool ports_given = false;  // --port or --ports was given (not the default COM1)
  std::string problem;
};
PortList ParsePortList(const std::string& text);

// A label as a file name: letters, digits, '.', '-' and '_' as they are, anything else '_'; never
// starting with '.'.
std::string FileNameOf(const std::string& label);

// The entries of the option list files of the program directory.
ListSources LoadListSources(const std::string& program_dir);

// A command that talks to receivers: it runs on every --port (each in a thread of its own when
// there are several) and writes each port's result as text or JSON.
class PortCommand : public Command {
 protected:
  using Command::Command;
  // Runs work on every port of the globals, then writes the results; returns the highest exit
  // code of any port.
  int runOnPorts(const Globals& globals, const std::function<void(Wire&, PortResult&)>& work) const;

  // What this command adds to a port's JSON object and writes as its text (a dry run writes the
  // lines it would send instead).
  virtual void addJson(const PortResult& result, QJsonObject& out) const = 0;
  virtual std::string text(const PortResult& result) const = 0;
  // With several ports, whether a port's text goes under a "# Port" heading (it stays valid
  // input as a whole) rather than with the port's name before each line.
  virtual bool headed(const PortResult&) const { return false; }
  // Whether its work tells how far it is (read, check, apply, set): then a terminal shows a
  // progress line per port.
  virtual bool showsProgress() const { return false; }
  // A port that could not be opened (result holds exit 3 and the error): a command may take
  // the cause as a finding instead.
  virtual void notOpened(const PortOpenResult& /*opened*/, PortResult& /*result*/) const {}
};

}  // namespace qx::ctl
