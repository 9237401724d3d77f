/*
 * Keeps an in-memory tree as a map from each full path string to a node: a folder, a file with its
 * text, a link with its target, or a device with its state. A separate set records the folder
 * paths marked read-only. Each setup call (file, link, device, dir) overwrites whatever node
 * already sits at that exact path, so calling again with another kind replaces the entry.
 */
#pragma once
// The system's files in memory: folders, small files, symbolic links and devices, with links
// resolved as the kernel does, and folders that refuse writing.

#include <map>
#include <set>
#include <string>

#include "platform/services.h"

namespace qx::fake {

class FakeSystemFiles : public SystemFiles {
 public:
  void file(const std::string& path, const std::string& text) {
    nodes_[path] = {Kind::File, text, {}};
  }
  void link(const std::string& path, const std::string& target) {
    nodes_[path] = {Kind::Link, target, {}};
  }
  // Whatever state is passed, exists is forced to true, so a device added here is always reported
  // as present.
  void device(const std::string& path, PathState st = {true, true, false, "dialout"}) {
    st.exists = true;
    nodes_[path] = {Kind::Device, {}, st};
  }
  void dir(const std::string& path) { nodes_[path] = {Kind::Dir, {}, {}}; }
  // Records only the folder path and leaves nodes_ untouched, so the folder need not also be added
  // with dir for the mark to be stored.
  void readOnly(const std::string& dir) { read_only_.insert(dir); }
  // An exact match on the stored key, with no link resolution or path normalisation, so "a/b" and
  // "a//b" count as different paths.
  bool has(const std::string& path) const { return nodes_.count(path) != 0; }

  std::vector<std::string> list(const std::string& dir) override;
  std::optional<std::string> readLink(const std::string& path) override;
  std::optional<std::string> realPath(const std::string& path) override;
  std::optional<std::string> readText(const std::string& path) override;
  PathState state(const std::string& path) override;
  std::string makeDir(const std::string& dir) override;
  std::string makeLink(const std::string& path, const std::string& target) override;
  std::string rename(const std::string& from, const std::string& to) override;
  std::string remove(const std::string& path) override;

 private:
  enum class Kind { Dir, File, Link, Device };
  struct Node {
    Kind kind = Kind::File;
    std::string text;  // a file's text, a link's target
    PathState st;      // a device's state
  };
  bool isDir(const std::string& path) const;
  bool writable(const std::string& path) const;
  std::optional<std::string> resolve(const std::string& path, int depth) const;
  std::map<std::string, Node> nodes_;
  std::set<std::string> read_only_;
};

}  // namespace qx::fake
