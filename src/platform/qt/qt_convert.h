#pragma once
// Conversions between the behaviour's values and Qt's widgets: display texts that may carry a
// path, and colours as plain red, green, blue. Texts and paths are in qt_text.h.

#include <QColor>
#include <QString>
#include <string>

#include "platform/controls.h"
#include "platform/qt/qt_text.h"

namespace qx::qtc {

// Text that may carry a file path (the window caption, message boxes): bytes that form valid
// UTF-8 with a non-ASCII character are a path in the file name encoding and are shown decoded;
// anything else is one byte per character.
inline QString pathText(const std::string& s) {
  bool high = false;
  for (unsigned char c : s) high = high || c >= 0x80;
  if (!high) return text(s);
  const QString decoded = QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
  if (decoded.toUtf8() == QByteArray(s.data(), static_cast<qsizetype>(s.size()))) return decoded;
  return text(s);
}

inline QColor color(Rgb c) { return QColor(c.r, c.g, c.b); }

inline Rgb rgb(const QColor& c) {
  return Rgb{static_cast<std::uint8_t>(c.red()), static_cast<std::uint8_t>(c.green()),
             static_cast<std::uint8_t>(c.blue())};
}

}  // namespace qx::qtc
