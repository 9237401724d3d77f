#pragma once
// The system's files for device detection and the COMn links, on POSIX calls.

#include "platform/services.h"

namespace qx {

class QtSystemFiles : public SystemFiles {
 public:
  std::vector<std::string> list(const std::string& dir) override;
  std::optional<std::string> readLink(const std::string& path) override;
  std::optional<std::string> realPath(const std::string& path) override;
  std::optional<std::string> readText(const std::string& path) override;
  PathState state(const std::string& path) override;
  std::string makeDir(const std::string& dir) override;
  std::string makeLink(const std::string& path, const std::string& target) override;
  std::string rename(const std::string& from, const std::string& to) override;
  std::string remove(const std::string& path) override;
};

}  // namespace qx
