#pragma once
// The ports command: the serial devices present, the COMn links that point at them, and whether
// this user may open them. Also the COMn lookup the window uses.

#include <QJsonObject>
#include <string>
#include <vector>

#include "platform/qt/qt_tls.h"

namespace qx::ctl {

// A --port argument resolved: "COMn" (any case, n from 1) the way the window resolves it, anything
// else taken as a device path.
struct PortName {
  std::string label;   // as given
  std::string device;  // the path to open, or the address a COMn link holds
  int com = 0;         // n of COMn, 0 for a device path
};
PortName ResolvePort(const std::string& arg, const std::vector<std::string>& link_dirs);

// The report of the ports command, as text and as JSON.
struct PortsReport {
  std::string text;
  QJsonObject json;
};
// The ports worth probing: every /dev/serial/by-id/ name and every COMn link of link_dirs
// (as COMn), each device once.
std::vector<std::string> ProbeCandidates(const std::vector<std::string>& link_dirs);

// tls: the certificate files a COMn link to a +tls address would use.
PortsReport ListPorts(const std::vector<std::string>& link_dirs, const TlsPaths& tls);

}  // namespace qx::ctl
