#pragma once
// Toolkit-free services the behaviour needs besides the controls: clock, event pump, serial
// port, port watch, message box, file dialog and file services. Each backend implements them; the
// contracts below are what the callers rely on.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "format/bytes.h"
#include "format/line_settings.h"

namespace qx {

// Whole milliseconds from an arbitrary origin; unsigned 32-bit, wraps. Differences of two
// readings are taken modulo 2^32.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual std::uint32_t nowMs() = 0;
};

class EventPump {
 public:
  virtual ~EventPump() = default;
  // Processes the events pending now, once, and returns.
  virtual void doEvents() = 0;
  // Processes events as they come for about ms milliseconds, sleeping while none is due.
  // Never spins. May return early; callers re-check their own end condition.
  virtual void waitFor(std::uint32_t ms) = 0;
  // Called from an event handler: the waitFor under way returns once that handler is done,
  // before its time is up. Does nothing while none waits.
  virtual void wake() = 0;
};

// Outcome of opening a port, with what a person needs to fix a failure.
struct PortOpenResult {
  bool ok = false;
  std::string device;  // the device path that was tried
  // Refused, HostNotFound, TimedOut, Protocol and Flood come from ports on the network, the Tls
  // causes from their +tls forms. Flood: the peer sent more than any reply holds before anything
  // was asked (detail: the reason).
  enum class Cause {
    None,
    Missing,
    PermissionDenied,
    Busy,
    Refused,
    HostNotFound,
    TimedOut,
    Protocol,
    Flood,
    TlsFiles,              // a certificate or key file is missing, unsafe or unusable
    TlsUntrusted,          // the server's certificate does not chain to the trusted CA
    TlsNameMismatch,       // it is not made out for the host of the address
    TlsExpired,            // it is expired or not yet valid
    TlsClientCertMissing,  // the server demands a client certificate and none is configured
    TlsClientCertRefused,  // the server refused the client certificate sent
    TlsNotSpoken,          // the server answered the handshake with something else than TLS
    TlsTimedOut,           // the handshake did not finish in time
    NoUart,  // a built-in ttyS port with no UART behind it: it opens, and leads nowhere
    Other
  } cause = Cause::None;
  // The system's own words; for the Tls causes the facts behind it (certificate subject and
  // issuer, the names it holds, its dates, the files), one per line.
  std::string detail;
  std::string group;  // PermissionDenied: the group that owns the device, when known
};

// The PC serial port (one per window). Port number n names a device: on Linux a link or
// device named COMn in the per-user folder (FileSystem::stateDir) or else in the program
// directory, if present, else /dev/ttyS<n-1>. The port is opened for exclusive use.
class SerialPort {
 public:
  virtual ~SerialPort() = default;
  // Closes first if open, then opens port n with the line settings, no flow control, and
  // discards both buffers.
  virtual PortOpenResult open(int port_number, const LineSettings& settings) = 0;
  // The same for a port named directly: a device path (/dev/ttyUSB0, a /dev/serial/by-id/
  // name) or, where the backend knows them, a network address (tcp://host:port).
  virtual PortOpenResult openDevice(const std::string& device, const LineSettings& settings) = 0;
  virtual void close() = 0;  // closing a closed port does nothing
  virtual bool isOpen() const = 0;
  // Received bytes waiting; 0 without failing while closed.
  virtual std::size_t inBufferCount() = 0;
  virtual void discardInput() = 0;
  // Takes and returns all waiting bytes in arrival order (empty while closed).
  virtual Bytes input() = 0;
  // Queues the bytes and returns at once; sending goes on while the caller waits.
  virtual void output(const Bytes& data) = 0;
  // Waits, pumping no events, until every queued byte has left or timeout_ms passed.
  // Returns true when nothing is left to send.
  virtual bool drain(std::uint32_t timeout_ms) = 0;
  // Called (from the event loop, never inside another port call) when the port went away:
  // adapter pulled, the other end of a pseudo-terminal closed, an I/O error. The port is
  // already closed when it runs.
  virtual void onLost(std::function<void()> h) = 0;
  // Called from the event loop, never inside another port call, as soon as new bytes are
  // waiting (before anyone takes them with input()).
  virtual void onReadyRead(std::function<void()> h) = 0;
};

// Looks, from the event loop, for a lost port's device to be back, without opening it and
// without blocking: the window takes its link back through it after an unplug.
class PortWatch {
 public:
  virtual ~PortWatch() = default;
  // After delay_ms, runs done once from the event loop with whether device is there now: a path
  // that exists (symbolic links followed, so a COMn link whose target is back), or a serial
  // server's address (tcp://, rfc2217://) that accepts a TCP connection, which is closed again
  // at once with nothing sent (a server that neither accepts nor refuses counts as absent after
  // a few seconds). A new look, stop() or the watch's end drops the one under way unrun.
  virtual void look(const std::string& device, std::uint32_t delay_ms,
                    std::function<void(bool present)> done) = 0;
  virtual void stop() = 0;
};

enum class MsgButtons { Ok, YesNo, YesNoCancel };
enum class MsgIcon { None, Error, Question };
enum class MsgAnswer { Ok, Yes, No, Cancel };

// Modal message box with the application's title; the window keeps processing events while it
// is up. detail is optional further text shown on demand.
class MessageBox {
 public:
  virtual ~MessageBox() = default;
  virtual MsgAnswer show(const std::string& text, MsgButtons buttons, MsgIcon icon,
                         const std::string& detail = {}) = 0;
};

struct FileDialogRequest {
  bool save = false;     // Save dialog, else Open
  std::string title;     // "Load File", "Save File"
  std::string filter;    // "Projector INI|*.ini|*.*|*.*"
  int filter_index = 1;  // 1-based
  std::string init_dir;
  std::string file_name;  // preset name or full path
};

// Common file dialog. Returns the chosen full path, or nothing when the user cancelled.
// The save dialog does not ask its own overwrite question.
class FileDialog {
 public:
  virtual ~FileDialog() = default;
  virtual std::optional<std::string> show(const FileDialogRequest& req) = 0;
};

// Files as the behaviour needs them. Paths are byte strings in the platform's encoding.
class FileSystem {
 public:
  virtual ~FileSystem() = default;
  // Directory of the executable (symbolic links resolved), without a trailing separator.
  virtual std::string programDir() = 0;
  // Folder of the files kept per user: the application state file and COMn links. The
  // program directory itself when the tool may write there (a portable build); else a folder
  // of the user's own (an installed tool), created when missing. Without a trailing separator.
  virtual std::string stateDir() = 0;
  // Directory search for path: the name found (last component as stored on disk) when path
  // names an existing ordinary, non-hidden file; nothing otherwise (folders, hidden files,
  // a failing search).
  virtual std::optional<std::string> findFile(const std::string& path) = 0;
  // Whole file, or nothing when it cannot be read.
  virtual std::optional<std::string> readFile(const std::string& path) = 0;
  // Writes to a temporary file beside path and renames it over path: either the new contents
  // are complete or the old file is untouched. False on any failure.
  virtual bool writeFileAtomic(const std::string& path, const std::string& contents) = 0;
  // The platform's path separator ('/' on Linux).
  virtual char separator() const = 0;
};

// What stands at a path, following links, as the Ports dialog tells it.
struct PathState {
  bool exists = false;
  bool may_open = true;  // this user may read and write it
  bool busy = false;     // a live process holds the serial lock file of the device
  std::string group;     // the group that owns it
  bool ours = false;     // busy: that process is this one (the window's own link)
};

// The system's own files, as the detection of serial devices and the COMn links need them
// (Linux paths: /sys/class/tty, /dev/serial/by-id, a folder of COMn links). Errors come back as
// the system's words; an empty text means success.
class SystemFiles {
 public:
  virtual ~SystemFiles() = default;
  // Names in a folder, without . and .., sorted; empty when it cannot be read.
  virtual std::vector<std::string> list(const std::string& dir) = 0;
  // The text a symbolic link holds; nothing when path is no symbolic link.
  virtual std::optional<std::string> readLink(const std::string& path) = 0;
  // The path with every link resolved; nothing when it leads nowhere.
  virtual std::optional<std::string> realPath(const std::string& path) = 0;
  // A small file's text (a sysfs attribute), trailing line break removed; nothing when it
  // cannot be read.
  virtual std::optional<std::string> readText(const std::string& path) = 0;
  virtual PathState state(const std::string& path) = 0;
  // Creates the folder and its parents when missing.
  virtual std::string makeDir(const std::string& dir) = 0;
  // Creates a new symbolic link at path holding target; fails when path exists.
  virtual std::string makeLink(const std::string& path, const std::string& target) = 0;
  // Renames from over to in one step (the same folder).
  virtual std::string rename(const std::string& from, const std::string& to) = 0;
  // Removes a file or link; a path that is already gone is no failure.
  virtual std::string remove(const std::string& path) = 0;
};

}  // namespace qx

namespace qx {

// Every service a window needs, handed to the behaviour through its constructor.
struct Services {
  Clock& clock;
  EventPump& pump;
  SerialPort& port;
  MessageBox& msgbox;
  FileDialog& dialog;
  FileSystem& files;
  PortWatch& watch;
};

}  // namespace qx
