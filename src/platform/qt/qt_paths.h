#pragma once
// Where the tool keeps per-user files, decided the same way by the window and the command-line
// tool (QtCore only).

#include <QString>
#include <string>
#include <vector>

namespace qx {

// A file of this name in the program directory marks an installed tool: its state is kept per
// user even when the program directory is writable (root, or a user who owns the install).
inline constexpr const char* kPerUserStateMarker = "per-user-state";

// The base of per-user state folders: XDG_STATE_HOME when it is an absolute path, else
// <home>/.local/state.
QString UserStateHome(const QString& xdg_state_home, const QString& home);

// The per-user folder for a program directory: the program directory itself when the user may
// write there and it holds no kPerUserStateMarker (a portable build), else
// <state_home>/qx-zenk-rx (state_home empty: UserStateHome of $XDG_STATE_HOME and the home
// directory). Decides only; nothing is created.
std::string ChooseStateDir(const std::string& program_dir, const std::string& state_home = {});

// The base of per-user configuration folders: XDG_CONFIG_HOME when it is an absolute path, else
// <home>/.config.
QString UserConfigHome(const QString& xdg_config_home, const QString& home);

// The folder of the default certificate files for +tls ports: <config_home>/qx-zenk-rx/tls
// (config_home empty: UserConfigHome of $XDG_CONFIG_HOME and the home directory).
std::string TlsConfigDir(const std::string& config_home = {});

}  // namespace qx
