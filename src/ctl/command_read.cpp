// read: every setting the window can set, as settings text or JSON.

#include "ctl/command.h"
#include "ctl/setting_kinds.h"
#include "platform/qt/qt_text.h"

namespace qx::ctl {

namespace {

class ReadCommand final : public PortCommand {
 public:
  ReadCommand()
      : PortCommand(
            {"read", "", "every setting, one \"Name = Value\" a line",
             "Reads every setting the window can set and writes them as settings text: one "
             "\"Name = Value\" per line, with the names and values the window shows, under a "
             "comment per frame of the window. apply takes the text back, and the JSON of "
             "--json too."}) {}
  int run(const Invocation& call) override {
    const ListSources src = LoadListSources(call.globals.program_dir);
    return runOnPorts(call.globals, [&src](Wire& wire, PortResult& r) { RunRead(wire, src, r); });
  }

 private:
  void addJson(const PortResult& r, QJsonObject& o) const override {
    if (r.exit != kExitOk || !r.dry_lines.empty()) return;
    QJsonObject settings, unmatched;
    for (const ReadValue& v : r.values) {
      const QString name = QString::fromStdString(v.setting->name);
      if (v.shown)
        settings[name] = qtc::text(v.setting->rules().written(*v.shown));
      else
        unmatched[name] = qtc::text(Visible(v.raw));
    }
    o["settings"] = settings;
    if (!unmatched.isEmpty()) o["unmatched"] = unmatched;
  }
  std::string text(const PortResult& r) const override {
    return r.exit == kExitOk ? FormatSettingsText(r.values) : std::string();
  }
  bool headed(const PortResult& r) const override { return r.exit == kExitOk; }
};

}  // namespace

std::unique_ptr<Command> MakeReadCommand() { return std::make_unique<ReadCommand>(); }

}  // namespace qx::ctl
