#include "ctl/ports.h"

#include <grp.h>
#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <cctype>
#include <filesystem>
#include <map>
#include <set>
#include <system_error>

#include "net/telnet_codec.h"
#include "platform/qt/qt_serial_port.h"
#include "platform/qt/qt_system_files.h"
#include "platform/qt/qt_text.h"
#include "ports/serial_devices.h"

namespace qx::ctl {

namespace {

bool mayOpen(const QString& path) {
  return ::access(QFile::encodeName(path).constData(), R_OK | W_OK) == 0;
}

bool inDialout() {
  const group* g = ::getgrnam("dialout");
  if (!g) return false;
  if (::getegid() == g->gr_gid) return true;
  const int n = ::getgroups(0, nullptr);
  std::vector<gid_t> groups(static_cast<std::size_t>(std::max(n, 0)));
  if (n > 0 && ::getgroups(n, groups.data()) == n)
    for (gid_t id : groups)
      if (id == g->gr_gid) return true;
  return false;
}

// n of a port name "COMn" (any case; n from 1 to 9999, no leading zero), else 0. Read by hand:
// a regular expression costs its compilation at every start of the tool.
int comNumber(const std::string& arg) {
  if (arg.size() < 4 || arg.size() > 7) return 0;
  for (std::size_t i = 0; i < 3; ++i)
    if (std::toupper(static_cast<unsigned char>(arg[i])) != "COM"[i]) return 0;
  if (arg[3] < '1' || arg[3] > '9') return 0;
  int n = 0;
  for (std::size_t i = 3; i < arg.size(); ++i) {
    if (arg[i] < '0' || arg[i] > '9') return 0;
    n = n * 10 + (arg[i] - '0');
  }
  return n;
}

// A file name "COM" and digits, as the links are named.
bool comFileName(const QString& name) {
  if (name.size() < 4 || !name.startsWith(QLatin1String("COM"))) return false;
  for (qsizetype i = 3; i < name.size(); ++i)
    if (!name[i].isDigit() || name[i].unicode() > '9') return false;
  return true;
}

QString canonical(const QString& path) {
  const QString c = QFileInfo(path).canonicalFilePath();
  return c.isEmpty() ? path : c;
}

}  // namespace

PortName ResolvePort(const std::string& arg, const std::vector<std::string>& link_dirs) {
  if (const int n = comNumber(arg)) {
    const std::string path = ComDevicePath(link_dirs, n);
    // A link may hold a serial server's address in place of a device: the port is that address.
    std::error_code ec;
    const std::string held = std::filesystem::read_symlink(path, ec).string();
    if (!ec && net::LooksLikePortUrl(held)) return {arg, held, n};
    return {arg, path, n};
  }
  return {arg, arg, 0};
}

PortsReport ListPorts(const std::vector<std::string>& link_dirs, const TlsPaths& tls) {
  PortsReport r;
  // by-id names and COMn links, by the device they lead to.
  std::multimap<QString, QString> by_id, links;
  const QDir ids(QStringLiteral("/dev/serial/by-id"));
  for (const QFileInfo& fi : ids.entryInfoList(QDir::System | QDir::Files | QDir::NoDotAndDotDot))
    by_id.emplace(canonical(fi.absoluteFilePath()), fi.absoluteFilePath());
  QJsonArray link_list;
  std::string link_text;
  for (const std::string& d : link_dirs) {
    const QDir dir(qtc::path(d));
    for (const QFileInfo& fi :
         dir.entryInfoList({QStringLiteral("COM*")},
                           QDir::System | QDir::Files | QDir::NoDotAndDotDot, QDir::Name)) {
      if (!comFileName(fi.fileName())) continue;
      // A link whose target text is a serial server's address: a port on the network, with
      // nothing on this computer to check.
      std::error_code ec;
      const std::string held =
          fi.isSymLink()
              ? std::filesystem::read_symlink(qtc::pathBytes(fi.absoluteFilePath()), ec).string()
              : std::string();
      if (!ec && net::LooksLikePortUrl(held)) {
        QJsonObject o{{QStringLiteral("name"), fi.fileName()},
                      {QStringLiteral("path"), fi.absoluteFilePath()},
                      {QStringLiteral("target"), qtc::path(held)},
                      {QStringLiteral("network"), true}};
        link_text += "  " + fi.fileName().toStdString() + "  " +
                     fi.absoluteFilePath().toStdString() + " -> " + held + "  (network port)\n";
        // Inside TLS: the certificate files it would use, checked without connecting.
        const auto url = net::ParsePortUrl(held);
        if (url && url->tls) {
          QJsonObject files;
          for (const TlsFileState& f : CheckTlsFiles(tls)) {
            files[QString::fromLatin1(f.role)] =
                QJsonObject{{QStringLiteral("path"), qtc::path(f.path)},
                            {QStringLiteral("given"), f.given},
                            {QStringLiteral("present"), f.present},
                            {QStringLiteral("readable"), f.readable},
                            {QStringLiteral("use"), QString::fromStdString(f.use)}};
            std::string role = f.role;
            role.resize(5, ' ');
            link_text += "      tls " + role + " " + f.path + "  (" + f.use + ")\n";
          }
          o[QStringLiteral("tls")] = files;
        }
        link_list.append(o);
        continue;
      }
      const bool broken = fi.isSymLink() && !fi.exists();
      const QString target = broken ? fi.symLinkTarget() : canonical(fi.absoluteFilePath());
      links.emplace(target, fi.fileName());
      QJsonObject o{{QStringLiteral("name"), fi.fileName()},
                    {QStringLiteral("path"), fi.absoluteFilePath()},
                    {QStringLiteral("target"), target},
                    {QStringLiteral("exists"), !broken},
                    {QStringLiteral("network"), false}};
      link_list.append(o);
      link_text += "  " + fi.fileName().toStdString() + "  " + fi.absoluteFilePath().toStdString() +
                   " -> " + target.toStdString() +
                   (broken ? "  (missing: the link is broken)" : "") + "\n";
    }
  }

  QJsonArray devices;
  std::string dev_text;
  bool any_denied = false;
  std::set<std::string> denied_groups;  // the groups owning the devices this user may not open
  // The same detection as the window's Ports dialog: USB adapters and the built-in ports a UART
  // answers at.
  QtSystemFiles files;
  for (const SerialDevice& p : DetectSerialDevices(files)) {
    const QString path = qtc::path(p.device);
    const QString real = canonical(path);
    QJsonArray ids_of, coms;
    std::string extra;
    for (auto [it, end] = by_id.equal_range(real); it != end; ++it) {
      ids_of.append(it->second);
      extra += "\n      by-id: " + it->second.toStdString();
    }
    for (auto [it, end] = links.equal_range(real); it != end; ++it) {
      coms.append(it->second);
      extra += "\n      linked as " + it->second.toStdString();
    }
    const bool ok = mayOpen(path);
    any_denied = any_denied || !ok;
    if (!ok) denied_groups.insert(QFileInfo(path).group().toStdString());
    devices.append(QJsonObject{{QStringLiteral("device"), path},
                               {QStringLiteral("kernel_name"), qtc::path(p.kernel_name)},
                               {QStringLiteral("stored_name"), qtc::path(p.stored())},
                               {QStringLiteral("usb"), p.usb},
                               {QStringLiteral("description"), qtc::path(p.model)},
                               {QStringLiteral("manufacturer"), qtc::path(p.maker)},
                               {QStringLiteral("serial_number"), qtc::path(p.serial)},
                               {QStringLiteral("vendor_id"), qtc::path(p.vendor_id)},
                               {QStringLiteral("product_id"), qtc::path(p.product_id)},
                               {QStringLiteral("by_id"), ids_of},
                               {QStringLiteral("com_links"), coms},
                               {QStringLiteral("may_open"), ok}});
    const std::string desc = p.description();
    dev_text += "  " + path.toStdString() + (desc.empty() ? "" : "  " + desc) +
                (ok ? "  (you may open it)" : "  (permission denied)") + extra + "\n";
  }
  const bool dialout = inDialout();
  r.json = QJsonObject{{QStringLiteral("devices"), devices},
                       {QStringLiteral("com_links"), link_list},
                       {QStringLiteral("in_dialout"), dialout}};
  r.text = "Serial devices:\n" + (dev_text.empty() ? std::string("  (none found)\n") : dev_text);
  r.text += "COMn links (looked for in";
  for (const auto& d : link_dirs) r.text += " " + d;
  r.text += "):\n" + (link_text.empty() ? std::string("  (none)\n") : link_text);
  // Root opens every device: no advice. Otherwise the advice names the groups that own the
  // devices this user may not open (dialout on Debian, but not everywhere).
  if (::geteuid() != 0 && (any_denied || !dialout)) {
    std::string groups;
    for (const std::string& g : denied_groups)
      if (!g.empty()) groups += (groups.empty() ? "" : ", ") + g;
    if (groups.empty()) groups = "dialout";
    r.text += std::string(dialout ? "" : "You are not in the dialout group. ") +
              "The serial devices you may not open belong to the group " + groups +
              ": sudo usermod -aG GROUP $USER, then log out and log in again.\n";
  }
  return r;
}

std::vector<std::string> ProbeCandidates(const std::vector<std::string>& link_dirs) {
  std::vector<std::string> out;
  std::set<QString> seen;  // devices already taken, by their real path
  const auto take = [&](const QString& name, const QString& path) {
    const QFileInfo fi(path);
    // A link to a network address has no device; it is probed by its name.
    const QString real = fi.exists() ? canonical(path) : fi.symLinkTarget();
    if (real.isEmpty() || !seen.insert(real).second) return;
    out.push_back(qtc::pathBytes(name));
  };
  for (const std::string& d : link_dirs) {
    const QDir dir(qtc::path(d));
    for (const QFileInfo& fi :
         dir.entryInfoList({QStringLiteral("COM*")},
                           QDir::System | QDir::Files | QDir::NoDotAndDotDot, QDir::Name))
      if (comFileName(fi.fileName())) take(fi.fileName(), fi.absoluteFilePath());
  }
  const QDir ids(QStringLiteral("/dev/serial/by-id"));
  for (const QFileInfo& fi : ids.entryInfoList(QDir::System | QDir::Files | QDir::NoDotAndDotDot))
    take(fi.absoluteFilePath(), fi.absoluteFilePath());
  return out;
}

}  // namespace qx::ctl
