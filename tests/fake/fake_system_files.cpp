/*
 * An in-memory file tree keyed by absolute path in an ordered map, each node a file, directory,
 * link or device. A directory exists as its own node, or implicitly when any key lies under it.
 * resolve walks a path part by part, following absolute or relative links up to 16 deep, and
 * realPath, list, readText and state all go through it. The changing calls return the error text,
 * or an empty string on success, and refuse with "Permission denied" when the parent is in the
 * read-only set.
 */
#include "fake/fake_system_files.h"

namespace qx::fake {

namespace {

// "/a/b" gives "/a", while "/a" or a path without a slash gives "/".
std::string parentOf(const std::string& path) {
  const auto slash = path.find_last_of('/');
  return slash == std::string::npos || slash == 0 ? std::string("/") : path.substr(0, slash);
}

}  // namespace

bool FakeSystemFiles::isDir(const std::string& path) const {
  if (path == "/") return true;
  const auto it = nodes_.find(path);
  if (it != nodes_.end()) return it->second.kind == Kind::Dir;
  // The first key at or after "path/" is the first one under it, if any exist; for example, with
  // only "/dev/ttyS0" stored, "/dev" is a directory.
  const auto next = nodes_.lower_bound(path + "/");
  return next != nodes_.end() && next->first.compare(0, path.size() + 1, path + "/") == 0;
}

bool FakeSystemFiles::writable(const std::string& path) const {
  // Only the exact parent counts; a read-only directory does not cover its subdirectories.
  return read_only_.count(parentOf(path)) == 0;
}

std::optional<std::string> FakeSystemFiles::resolve(const std::string& path, int depth) const {
  // The depth limit ends link loops; relative paths are refused.
  if (depth > 16 || path.empty() || path.front() != '/') return std::nullopt;
  std::string cur;
  std::size_t pos = 1;
  // An empty cur stands for the root, and pos may reach size so that the last part is read.
  while (pos <= path.size()) {
    std::size_t end = path.find('/', pos);
    if (end == std::string::npos) end = path.size();
    const std::string part = path.substr(pos, end - pos);
    pos = end + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      // ".." at the root stays at the root.
      cur = parentOf(cur.empty() ? "/" : cur);
      if (cur == "/") cur.clear();
      continue;
    }
    const std::string next = cur + "/" + part;
    const auto it = nodes_.find(next);
    // Example: with cur "/a" and "/a/l" linking to "b", this resolves "/a/b"; a link that resolves
    // to "/" resets cur to the root.
    if (it != nodes_.end() && it->second.kind == Kind::Link) {
      const std::string& t = it->second.text;
      const auto r = resolve(t.front() == '/' ? t : (cur.empty() ? "" : cur) + "/" + t, depth + 1);
      if (!r) return std::nullopt;
      cur = *r == "/" ? std::string() : *r;
    } else if (it != nodes_.end() || isDir(next)) {
      cur = next;
    } else {
      return std::nullopt;
    }
  }
  return cur.empty() ? std::string("/") : cur;
}

std::vector<std::string> FakeSystemFiles::list(const std::string& dir) {
  const auto real = realPath(dir);
  if (!real || !isDir(*real)) return {};
  // Children are the first path parts of every key under the prefix, implicit directories
  // included; the set removes duplicates and sorts them.
  const std::string prefix = *real == "/" ? "/" : *real + "/";
  std::set<std::string> names;
  for (auto it = nodes_.lower_bound(prefix);
       it != nodes_.end() && it->first.compare(0, prefix.size(), prefix) == 0; ++it) {
    const std::string rest = it->first.substr(prefix.size());
    names.insert(rest.substr(0, rest.find('/')));
  }
  return {names.begin(), names.end()};
}

std::optional<std::string> FakeSystemFiles::readLink(const std::string& path) {
  const auto it = nodes_.find(path);
  // Reads the link node itself, without resolving its path.
  if (it == nodes_.end() || it->second.kind != Kind::Link) return std::nullopt;
  return it->second.text;
}

std::optional<std::string> FakeSystemFiles::realPath(const std::string& path) {
  return resolve(path, 0);
}

std::optional<std::string> FakeSystemFiles::readText(const std::string& path) {
  const auto real = realPath(path);
  if (!real) return std::nullopt;
  const auto it = nodes_.find(*real);
  if (it == nodes_.end() || it->second.kind != Kind::File) return std::nullopt;
  return it->second.text;
}

PathState FakeSystemFiles::state(const std::string& path) {
  const auto real = realPath(path);
  if (!real) return {};
  const auto it = nodes_.find(*real);
  // Devices report their stored state; any other path that resolves reports only that it exists.
  if (it != nodes_.end() && it->second.kind == Kind::Device) return it->second.st;
  PathState s;
  s.exists = true;
  return s;
}

std::string FakeSystemFiles::makeDir(const std::string& dir) {
  // An existing directory succeeds silently; this-> is needed because the parameter hides the
  // member dir().
  if (isDir(dir)) return {};
  if (!writable(dir)) return "Permission denied";
  this->dir(dir);
  return {};
}

std::string FakeSystemFiles::makeLink(const std::string& path, const std::string& target) {
  if (!writable(path)) return "Permission denied";
  // An existing node of any kind blocks the link.
  if (nodes_.count(path)) return "File exists";
  link(path, target);
  return {};
}

std::string FakeSystemFiles::rename(const std::string& from, const std::string& to) {
  // Only the single node at from moves, and it replaces any node at to; keys under a directory
  // stay where they are.
  if (!writable(from) || !writable(to)) return "Permission denied";
  const auto it = nodes_.find(from);
  if (it == nodes_.end()) return "No such file or directory";
  Node n = it->second;
  nodes_.erase(it);
  nodes_[to] = n;
  return {};
}

std::string FakeSystemFiles::remove(const std::string& path) {
  // Removing a missing path succeeds, before permission is even checked.
  if (!nodes_.count(path)) return {};
  if (!writable(path)) return "Permission denied";
  nodes_.erase(path);
  return {};
}

}  // namespace qx::fake
