/*
 * Answers the system file queries and makes the file changes used by device detection and the COMn
 * links, with POSIX and std::filesystem calls. Queries report absence as an empty optional or a
 * default PathState, and changes return an empty string on success or the system's error text
 * otherwise. For a character device, state() also looks up the process holding QSerialPort's lock
 * file, first by the given path and then by its resolved real path, to tell whether the device is
 * busy and whether this process is the holder.
 */
#include "platform/qt/qt_system_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace qx {

namespace {

std::string errorText(int e) { return std::strerror(e); }

// The process holding QSerialPort's lock file of a device (LCK.. and the name without /dev/,
// other slashes as _, in the first of these folders that exists and may be written), or 0.
long lockHolder(const std::string& device) {
  // Example: /dev/ttyUSB0 gives LCK..ttyUSB0, and /dev/serial/by-id/x gives LCK..serial_by-id_x.
  std::string name = device.rfind("/dev/", 0) == 0 ? device.substr(5) : device;
  std::replace(name.begin(), name.end(), '/', '_');
  for (const char* dir : {"/var/lock", "/etc/locks", "/var/spool/locks", "/var/spool/uucp", "/tmp",
                          "/var/tmp", "/var/lock/lockdev", "/run/lock"}) {
    // Only the first writable folder is read: no lock file there ends the search with 0 instead of
    // trying later folders.
    if (::access(dir, W_OK) != 0) continue;
    const std::string lock = std::string(dir) + "/LCK.." + name;
    const int fd = ::open(lock.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    char buf[32] = {};
    const ssize_t n = ::read(fd, buf, sizeof buf - 1);
    ::close(fd);
    if (n <= 0) return 0;
    // strtol stops at the first non-digit, so a trailing newline does no harm; text without digits
    // gives 0, which counts as no holder.
    const long pid = std::strtol(buf, nullptr, 10);
    // A lock whose process is gone is stale: the next opener takes it over.
    const bool alive = pid > 0 && (::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM);
    return alive ? pid : 0;
  }
  return 0;
}

}  // namespace

std::vector<std::string> QtSystemFiles::list(const std::string& dir) {
  std::vector<std::string> out;
  DIR* d = ::opendir(dir.c_str());
  if (!d) return out;
  while (const dirent* e = ::readdir(d)) {
    const std::string name = e->d_name;
    if (name != "." && name != "..") out.push_back(name);
  }
  ::closedir(d);
  // Sorted, so callers see the same order whatever order readdir gives.
  std::sort(out.begin(), out.end());
  return out;
}

std::optional<std::string> QtSystemFiles::readLink(const std::string& path) {
  std::error_code ec;
  const std::filesystem::path target = std::filesystem::read_symlink(path, ec);
  if (ec) return std::nullopt;
  return target.string();
}

std::optional<std::string> QtSystemFiles::realPath(const std::string& path) {
  char* real = ::realpath(path.c_str(), nullptr);
  if (!real) return std::nullopt;
  std::string out = real;
  std::free(real);
  return out;
}

std::optional<std::string> QtSystemFiles::readText(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string text;
  char buf[512];
  ssize_t n = 0;
  // sysfs attributes are small; a few KiB is all that is ever wanted.
  while ((n = ::read(fd, buf, sizeof buf)) > 0 && text.size() < 8192)
    text.append(buf, static_cast<std::size_t>(n));
  ::close(fd);
  // A read error gives nothing, even after part of the text was read.
  if (n < 0) return std::nullopt;
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

PathState QtSystemFiles::state(const std::string& path) {
  PathState s;
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return s;
  s.exists = true;
  s.may_open = ::access(path.c_str(), R_OK | W_OK) == 0;
  if (const group* g = ::getgrgid(st.st_gid)) s.group = g->gr_name;
  if (S_ISCHR(st.st_mode)) {
    long holder = lockHolder(path);
    if (holder == 0)
      if (const auto real = realPath(path); real && *real != path) holder = lockHolder(*real);
    s.busy = holder != 0;
    s.ours = holder == static_cast<long>(::getpid());
  }
  return s;
}

std::string QtSystemFiles::makeDir(const std::string& dir) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  return ec ? ec.message() : std::string();
}

std::string QtSystemFiles::makeLink(const std::string& path, const std::string& target) {
  return ::symlink(target.c_str(), path.c_str()) == 0 ? std::string() : errorText(errno);
}

std::string QtSystemFiles::rename(const std::string& from, const std::string& to) {
  return ::rename(from.c_str(), to.c_str()) == 0 ? std::string() : errorText(errno);
}

std::string QtSystemFiles::remove(const std::string& path) {
  // A path that is already gone counts as removed.
  if (::unlink(path.c_str()) == 0 || errno == ENOENT) return {};
  return errorText(errno);
}

}  // namespace qx
