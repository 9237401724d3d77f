/*
 * Decides where per-user files go from environment variables and the home directory, creating
 * nothing. ChooseStateDir picks the program directory when the effective user may write there and
 * no marker file sits in it; otherwise it picks qx-zenk-rx under the state home. TlsConfigDir
 * builds qx-zenk-rx/tls under the configuration home.
 */
#include "platform/qt/qt_paths.h"

#include <fcntl.h>
#include <unistd.h>

#include <QDir>
#include <QFileInfo>

#include "platform/qt/qt_text.h"

namespace qx {

QString UserStateHome(const QString& xdg_state_home, const QString& home) {
  // Relative paths in the XDG variables are invalid and to be ignored.
  if (!xdg_state_home.isEmpty() && QDir::isAbsolutePath(xdg_state_home)) return xdg_state_home;
  return home + QStringLiteral("/.local/state");
}

std::string ChooseStateDir(const std::string& program_dir, const std::string& state_home) {
  // AT_EACCESS checks with the effective user and group IDs rather than the real ones, as an open
  // for writing would.
  const bool writable = ::faccessat(AT_FDCWD, program_dir.c_str(), W_OK, AT_EACCESS) == 0;
  if (writable && !QFileInfo::exists(qtc::path(program_dir) + QLatin1Char('/') +
                                     QLatin1String(kPerUserStateMarker)))
    return program_dir;
  const QString home = state_home.empty()
                           ? UserStateHome(qEnvironmentVariable("XDG_STATE_HOME"), QDir::homePath())
                           : qtc::path(state_home);
  // cleanPath folds doubled slashes: a state home of /x/ gives /x//qx-zenk-rx, cleaned to
  // /x/qx-zenk-rx.
  return qtc::pathBytes(QDir::cleanPath(home + QStringLiteral("/qx-zenk-rx")));
}

QString UserConfigHome(const QString& xdg_config_home, const QString& home) {
  if (!xdg_config_home.isEmpty() && QDir::isAbsolutePath(xdg_config_home)) return xdg_config_home;
  return home + QStringLiteral("/.config");
}

std::string TlsConfigDir(const std::string& config_home) {
  const QString base = config_home.empty() ? UserConfigHome(qEnvironmentVariable("XDG_CONFIG_HOME"),
                                                            QDir::homePath())
                                           : qtc::path(config_home);
  return qtc::pathBytes(QDir::cleanPath(base + QStringLiteral("/qx-zenk-rx/tls")));
}

}  // namespace qx
