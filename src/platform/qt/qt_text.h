#pragma once
// Conversions between the behaviour's byte strings and Qt's strings (QtCore only, shared with the
// command-line tool): texts are byte strings with one byte per character (Latin-1), paths are byte
// strings in the platform's file name encoding.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <string>

namespace qx::qtc {

inline QString text(const std::string& s) {
  return QString::fromLatin1(s.data(), static_cast<qsizetype>(s.size()));
}

inline std::string bytes(const QString& s) {
  const QByteArray b = s.toLatin1();
  return std::string(b.constData(), static_cast<std::size_t>(b.size()));
}

inline QString path(const std::string& p) {
  return QFile::decodeName(QByteArray(p.data(), static_cast<qsizetype>(p.size())));
}

inline std::string pathBytes(const QString& p) {
  const QByteArray b = QFile::encodeName(p);
  return std::string(b.constData(), static_cast<std::size_t>(b.size()));
}

}  // namespace qx::qtc
