// read: every setting the window can set, as settings text or JSON.

#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <cstdio>

#include "ctl/command.h"
#include "ctl/setting_kinds.h"
#include "platform/qt/qt_text.h"

namespace qx::ctl {

namespace {

class ReadCommand final : public PortCommand {
 public:
  bool showsProgress() const override { return true; }
  ReadCommand()
      : PortCommand(
            {"read", "", "every setting, one \"Name = Value\" a line",
             "Reads every setting the window can set and writes them as settings text: one "
             "\"Name = Value\" per line, with the names and values the window shows, under a "
             "comment per frame of the window. apply takes the text back, and the JSON of "
             "--json too."}) {}
  // Without this option, the settings go to standard output.
  QList<QCommandLineOption> options() const override {
    return {QCommandLineOption({QStringLiteral("o"), QStringLiteral("output")},
                               QStringLiteral("read: writes each port's settings to DIR/LABEL.txt "
                                              "(its label, or its name), whole or not at all."),
                               QStringLiteral("DIR"))};
  }
  int run(const Invocation& call) override {
    const ListSources src = LoadListSources(call.globals.program_dir);
    // No -o leaves dir empty, which turns off writing files in the per-port callback.
    const std::string dir = call.parser.isSet(QStringLiteral("output"))
                                ? qtc::pathBytes(call.parser.value(QStringLiteral("output")))
                                : std::string();
    // The folder is checked before any port is opened; the command does not create it.
    if (!dir.empty() && !QFileInfo(qtc::path(dir)).isDir())
      return UsageError("-o takes a folder that exists: " + dir);
    return runOnPorts(call.globals, [&src, &dir](Wire& wire, PortResult& r) {
      RunRead(wire, src, r);
      // Nothing is written for a port whose read failed, or for a dry run whose lines were only
      // listed.
      if (dir.empty() || r.exit != kExitOk || !r.dry_lines.empty()) return;
      const std::string path = dir + "/" + FileNameOf(r.port) + ".txt";
      // A failed write fails only this port, with kExitOutput; the other ports go on.
      if (!writeWhole(path, FormatSettingsText(r.values))) {
        r.exit = kExitOutput;
        r.error = "cannot write " + path;
        return;
      }
      r.written_to = path;
    });
  }

 private:
  void addJson(const PortResult& r, QJsonObject& o) const override {
    // A failed port or a dry run gets no settings key.
    if (r.exit != kExitOk || !r.dry_lines.empty()) return;
    QJsonObject settings, unmatched;
    for (const ReadValue& v : r.values) {
      const QString name = QString::fromStdString(v.setting->name);
      // A value that matched one of the setting's values is written as the window shows it.
      // Otherwise the raw reply goes under unmatched.
      if (v.shown)
        settings[name] = qtc::text(v.setting->rules().written(*v.shown));
      else
        unmatched[name] = qtc::text(Visible(v.raw));
    }
    o["settings"] = settings;
    if (!unmatched.isEmpty()) o["unmatched"] = unmatched;
  }
  std::string text(const PortResult& r) const override {
    // Once the settings are in a file, standard output shows only where they went.
    if (!r.written_to.empty()) return "written to " + r.written_to + "\n";
    return r.exit == kExitOk ? FormatSettingsText(r.values) : std::string();
  }
  // A port is headed only when its settings themselves are printed here.
  bool headed(const PortResult& r) const override {
    return r.exit == kExitOk && r.written_to.empty();
  }
  // Writes a temporary file beside path, checks every write and the flush to the disk, and
  // renames it over path: the file is whole or not there (an old one stays as it was).
  static bool writeWhole(const std::string& path, const std::string& text) {
    const std::string temp = path + ".part";
    QFile f(qtc::path(temp));
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    // A short write, a failed flush or a failed fsync each count as failure before the rename is
    // tried.
    const bool ok = f.write(text.data(), static_cast<qint64>(text.size())) ==
                        static_cast<qint64>(text.size()) &&
                    f.flush() && ::fsync(f.handle()) == 0;
    f.close();
    // The error is checked after close() so that a failure while closing also keeps the old file.
    // rename() then replaces path in one step.
    if (!ok || f.error() != QFileDevice::NoError || std::rename(temp.c_str(), path.c_str()) != 0) {
      // The partial file is removed on every failure, so only path, or its old content, is left
      // behind.
      QFile::remove(qtc::path(temp));
      return false;
    }
    return true;
  }
};

}  // namespace

std::unique_ptr<Command> MakeReadCommand() { return std::make_unique<ReadCommand>(); }

}  // namespace qx::ctl
