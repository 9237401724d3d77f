#pragma once
// The command line of qx-zenk-ctl: parses the arguments, runs the command on every port given
// (each in a thread of its own) and prints the results. Returns the exit code.

#include <QStringList>

namespace qx::ctl {

int RunCli(const QStringList& arguments);

}  // namespace qx::ctl
