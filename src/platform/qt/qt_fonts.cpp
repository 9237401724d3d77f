#include "platform/qt/qt_fonts.h"

#include <fontconfig/fontconfig.h>

#include <QFontDatabase>
#include <QStringList>
#include <cmath>

#include "platform/qt/qt_convert.h"

namespace qx {
namespace {

bool isFixedPitchFamily(const QString& family) {
  return family.compare("DotumChe", Qt::CaseInsensitive) == 0 ||
         family.compare("Fixedsys", Qt::CaseInsensitive) == 0 ||
         family.compare("Courier New", Qt::CaseInsensitive) == 0;
}

}  // namespace

// For example, 12 points give 12 * 96 / 72 = 16 pixels.
int FontPixelSize(double points) { return static_cast<int>(std::lround(points * 96.0 / 72.0)); }

bool FontCatalog::installed(const QString& family) {
  if (!families_read_) {
    families_installed_ = QFontDatabase::families();
    families_read_ = true;
  }
  return families_installed_.contains(family, Qt::CaseInsensitive);
}

QString FontCatalog::firstInstalled(const QStringList& families) {
  for (const auto& f : families)
    if (installed(f)) return f;
  return families.back();  // Qt's own fallback takes over from here
}

QString FontCatalog::replacementFor(const QString& family) {
  if (isFixedPitchFamily(family)) return firstInstalled({"DejaVu Sans Mono", "Liberation Mono"});
  if (family.compare("Arial", Qt::CaseInsensitive) == 0)
    return firstInstalled({"Liberation Sans", "DejaVu Sans"});
  return firstInstalled({"DejaVu Sans", "Liberation Sans"});
}

QString FontCatalog::family(const std::string& design_family) {
  auto it = families_.find(design_family);
  if (it == families_.end()) {
    const QString name = qtc::text(design_family);
    // The map key is the design name as written, so names differing only in case are cached
    // separately.
    it = families_.emplace(design_family, installed(name) ? name : replacementFor(name)).first;
  }
  return it->second;
}

QFont FontCatalog::font(const FontSpec& desc) {
  QFont f(family(desc.family));
  f.setPixelSize(FontPixelSize(desc.points));
  f.setBold(desc.bold);
  if (isFixedPitchFamily(qtc::text(desc.family))) {
    f.setStyleHint(QFont::TypeWriter);
    f.setFixedPitch(true);
  }
  return f;
}

double FontCatalog::spaceWidth(const FontSpec& desc) {
  // Worked example: Verdana at 12 points is 16 px, so a blank is round(16 * 720 / 2048) = 6 px, or
  // round(16 * 700 / 2048) = 5 px when bold.
  if (qtc::text(desc.family).compare("Verdana", Qt::CaseInsensitive) != 0 ||
      family(desc.family).compare("Verdana", Qt::CaseInsensitive) == 0)
    return 0;
  // Verdana's blank: 720 units of 2048 (700 bold), drawn in whole pixels on a 96 dpi screen.
  return std::round(FontPixelSize(desc.points) * (desc.bold ? 700.0 : 720.0) / 2048.0);
}

void FontCatalog::installSubstitutions() {
  for (const char* design_family : {"Verdana", "Arial", "DotumChe", "Fixedsys"}) {
    const QString name = QString::fromLatin1(design_family);
    const QString stand_in = family(design_family);
    // Only families that are actually replaced are registered.
    if (stand_in != name) QFont::insertSubstitution(name, stand_in);
  }
}

FontconfigPreload::FontconfigPreload(std::function<void()> before)
    : thread_([before = std::move(before)] {
        if (before) before();
        FcInit();
      }) {}

FontconfigPreload::~FontconfigPreload() { wait(); }

void FontconfigPreload::wait() {
  // The joinable check lets the destructor call this again after an earlier wait() without joining
  // twice.
  if (thread_.joinable()) thread_.join();
}

}  // namespace qx
