// ports: the serial devices present, the COMn links to them, and whether this user may open them.

#include <QJsonDocument>
#include <iostream>

#include "ctl/command.h"

namespace qx::ctl {

namespace {

// Derived from Command, not PortCommand: it lists ports without opening one.
class PortsCommand final : public Command {
 public:
  PortsCommand()
      : Command(
            {"ports", "", "lists the serial devices and COMn links",
             "Lists the serial devices present (USB adapters with their /dev/serial/by-id/ name, "
             "maker, model and serial number; built-in ports only where a UART answers), the same "
             "list as the window's Ports dialog, the COMn links to them (in the per-user folder "
             "and "
             "the program directory, as the window finds them), and whether you may open them. "
             "A COMn link that holds a serial server's address (tcp:// or rfc2217://) is listed "
             "with that address as a network port, unchecked; for a +tls address, with the "
             "certificate files it would use (--tls-ca, --tls-cert, --tls-key or the default "
             "files) and whether they can be read. Opens no port and connects "
             "nowhere."}) {}
  int run(const Invocation& call) override {
    // The TLS certificate files are resolved from the global options, so the listing can say
    // whether each one can be read.
    const PortsReport report = ListPorts(call.globals.link_dirs, ResolveTlsFiles(call.globals.tls));
    // The JSON form is written whole as one document; the text form is written as given.
    const bool written = call.globals.json
                             ? WriteOut(QJsonDocument(report.json).toJson().toStdString(), true)
                             : WriteOut(report.text);
    // Failing to write to standard output is the only failure this command has.
    return written ? kExitOk : kExitOutput;
  }
};

}  // namespace

std::unique_ptr<Command> MakePortsCommand() { return std::make_unique<PortsCommand>(); }

}  // namespace qx::ctl
