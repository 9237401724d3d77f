// probe: which ports hold an answering receiver, with its firmware; queries only.

#include "ctl/command.h"
#include "platform/qt/qt_text.h"

namespace qx::ctl {

namespace {

class ProbeCommand final : public PortCommand {
 public:
  ProbeCommand()
      : PortCommand(
            {"probe", "", "which ports hold an answering receiver",
             "Asks each port for the receiver's and the transmitter's firmware (queries only), "
             "all ports at once, each bounded by --timeout: the ports given with --port or "
             "--ports, or else every COMn link and every /dev/serial/by-id/ name. Lists each "
             "port with the firmware of the receiver that answered there, or why none did. "
             "Exit 0 when a receiver answered on any port, 4 when none did."}) {}
  int run(const Invocation& call) override {
    Globals g = call.globals;
    if (!g.ports_given) {
      g.ports.clear();
      g.labels.clear();
      for (const std::string& p : ProbeCandidates(g.link_dirs)) {
        g.ports << qtc::path(p);
        g.labels.emplace_back();
      }
      if (g.ports.isEmpty()) {
        ErrLine("qx-zenk-ctl: no COMn link and no /dev/serial/by-id/ device to probe");
        return kExitNoReply;
      }
    }
    bool any = false;
    runOnPorts(g, [&any](Wire& wire, PortResult& r) {
      RunInfo(wire, r);
      if (r.exit == kExitOk && r.fw_receiver_ok) {
        any = true;
        return;
      }
      // No receiver here: a finding, not a failure of the probe.
      r.note = r.error.substr(0, r.error.find('\n'));
      if (r.note.empty()) r.note = "no firmware in the reply";
      r.exit = kExitOk;
      r.error.clear();
    });
    return any ? kExitOk : kExitNoReply;
  }

 private:
  // A peer that sends without pause before it is asked anything is no receiver: a finding.
  void notOpened(const PortOpenResult& opened, PortResult& r) const override {
    if (opened.cause != PortOpenResult::Cause::Flood) return;
    r.note = opened.detail;
    r.exit = kExitOk;
    r.error.clear();
  }
  void addJson(const PortResult& r, QJsonObject& o) const override {
    o["receiver"] = r.exit == kExitOk && r.note.empty();
    if (r.fw_receiver_ok) o["receiver_firmware"] = qtc::text(r.fw_receiver);
    if (r.fw_transmitter_ok) o["transmitter_firmware"] = qtc::text(r.fw_transmitter);
    if (!r.note.empty()) o["reason"] = qtc::text(r.note);
  }
  std::string text(const PortResult& r) const override {
    if (r.exit != kExitOk) return {};  // the port could not be opened: said on standard error
    if (!r.note.empty()) return "no receiver (" + r.note + ")\n";
    return "receiver, firmware " + Visible(r.fw_receiver) +
           (r.fw_transmitter_ok ? ", transmitter " + Visible(r.fw_transmitter) : "") + "\n";
  }
};

}  // namespace

std::unique_ptr<Command> MakeProbeCommand() { return std::make_unique<ProbeCommand>(); }

}  // namespace qx::ctl
