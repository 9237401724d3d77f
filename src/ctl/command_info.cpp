// info: the receiver's and the transmitter's firmware versions.

#include "ctl/command.h"
#include "platform/qt/qt_text.h"

namespace qx::ctl {

namespace {

class InfoCommand final : public PortCommand {
 public:
  InfoCommand()
      : PortCommand({"info", "", "the receiver's and transmitter's firmware",
                     "Asks the receiver for its own firmware version and the transmitter's. Sends "
                     "queries only."}) {}
  // Each port gets the two firmware queries of RunInfo() and nothing else.
  int run(const Invocation& call) override {
    return runOnPorts(call.globals, [](Wire& wire, PortResult& r) { RunInfo(wire, r); });
  }

 private:
  // A firmware key is written only when its query returned a value, so a port that failed has
  // neither key.
  void addJson(const PortResult& r, QJsonObject& o) const override {
    if (r.fw_receiver_ok) o["receiver_firmware"] = qtc::text(r.fw_receiver);
    if (r.fw_transmitter_ok) o["transmitter_firmware"] = qtc::text(r.fw_transmitter);
  }
  // A firmware line is printed only when its query answered with a value, and shown through
  // Visible().
  std::string text(const PortResult& r) const override {
    std::string out;
    if (r.fw_receiver_ok) out += "Receiver firmware: " + Visible(r.fw_receiver) + "\n";
    if (r.fw_transmitter_ok) out += "Transmitter firmware: " + Visible(r.fw_transmitter) + "\n";
    return out;
  }
};

}  // namespace

std::unique_ptr<Command> MakeInfoCommand() { return std::make_unique<InfoCommand>(); }

}  // namespace qx::ctl
