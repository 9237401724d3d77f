#pragma once
// What a user is told when a port cannot be opened: the message box's text and its details.

#include <string>

#include "platform/services.h"

namespace qx {

// Text of the port error message box for port n: "RS-232 port error on COM 3: !".
std::string PortErrorText(int port_number);
// Who reads the advice: the window's user, who assigns COM ports in the Ports dialog, or a user
// of the command line, who makes the COMn links.
enum class PortAdvice { Window, CommandLine };

// Details for the same box (and standard error): the device tried, the cause and what to do
// about it. link_dir is where a COMn link to an adapter belongs (FileSystem::stateDir).
std::string PortErrorDetail(const PortOpenResult& r, int port_number, const std::string& link_dir,
                            PortAdvice advice = PortAdvice::CommandLine);

}  // namespace qx
