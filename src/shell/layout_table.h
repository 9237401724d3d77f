#pragma once
#include "platform/layout.h"
#include "shell/version.h"

namespace qx {

// The window: every control with its place, look and fixed entries.
const LayoutTable& MainLayout();

// The caption the window carries when no projector profile is loaded.
inline constexpr const char* kAppTitle = "QX-ZENK-RX v" QX_VERSION;

// The page selector's balls built into the window: the marks shown until the first page switch,
// and whenever the program directory's picture files cannot be read.
inline constexpr const char* kBuiltInRedBall = ":/ball_red.gif";
inline constexpr const char* kBuiltInGreyBall = ":/ball_gray.bmp";

}  // namespace qx
