// key: presses a front-panel key of the receiver.

#include "ctl/command.h"

namespace qx::ctl {

namespace {

// A single option object serves both options() and run(), because the parser looks the value up by
// that same option. It is built on first use.
const QCommandLineOption& repeatOption() {
  static const QCommandLineOption option(QStringLiteral("repeat"),
                                         QStringLiteral("How many presses (default 1)."),
                                         QStringLiteral("N"), QStringLiteral("1"));
  return option;
}

class KeyCommand final : public PortCommand {
 public:
  KeyCommand()
      : PortCommand(
            {"key", "menu|minus|plus", "presses a front-panel key",
             "Presses the front-panel key menu, minus or plus (--repeat N times, 0.1 s apart), as "
             "the window's key buttons do."}) {}
  QList<QCommandLineOption> options() const override { return {repeatOption()}; }
  int run(const Invocation& call) override {
    bool number_ok = false;
    const int repeat = call.parser.value(repeatOption()).toInt(&number_ok);
    // A value that is not a number, such as "abc", fails toInt() and is refused just like 0 or
    // 1001.
    if (!number_ok || repeat < 1 || repeat > 1000)
      return UsageError("--repeat takes a number 1 to 1000");
    // KeyWord() returns empty for anything other than menu, minus or plus in any case, so an
    // unknown key is refused before a port is opened.
    if (call.args.size() != 1 || KeyWord(call.args.front()).empty())
      return UsageError("key takes one of menu, minus, plus");
    const std::string key = call.args.front();
    return runOnPorts(call.globals,
                      [&key, repeat](Wire& wire, PortResult& r) { RunKey(wire, key, repeat, r); });
  }

 private:
  // Key presses add nothing to the common per-port report.
  void addJson(const PortResult&, QJsonObject&) const override {}
  std::string text(const PortResult&) const override { return {}; }
};

}  // namespace

std::unique_ptr<Command> MakeKeyCommand() { return std::make_unique<KeyCommand>(); }

}  // namespace qx::ctl
