#pragma once
// Fonts of the window design on this desktop. The design names Windows families at point sizes
// for 96 dpi; the backend uses pixel sizes (points * 96 / 72) so that texts take the room the
// layout gives them, and substitutes a close family where the named one is not installed.

#include <QFont>
#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <string>
#include <thread>

#include "platform/controls.h"

namespace qx {

// Pixel size for a size in points at 96 dpi, rounded to the nearest pixel.
int FontPixelSize(double points);

// The fonts of the layout's controls, on the fonts this desktop has. The list of installed
// families is read once and each design family's stand-in remembered, so a window of a hundred
// controls in four families asks the font database once, not several times per control.
class FontCatalog {
 public:
  // The installed family that stands in for a family of the design: the family itself when the
  // desktop has it; DejaVu Sans for Verdana, Liberation Sans (else DejaVu Sans) for Arial,
  // DejaVu Sans Mono for the fixed-pitch DotumChe and Fixedsys.
  QString family(const std::string& design_family);
  // The font for desc at its pixel size, in the family that stands in for the named one.
  QFont font(const FontSpec& desc);
  // Several labels place headings over their lists with runs of blanks. The stand-ins for
  // Verdana have letters of nearly its widths but narrower blanks; this is the width in pixels a
  // blank takes in the named font, for labels to draw blanks with. 0 when the named font is
  // installed or is not Verdana.
  double spaceWidth(const FontSpec& desc);
  // Registers the stand-ins of the design's families that are not installed with QFont, so that
  // any widget that names a design family (dialogs, style sheets) gets the same replacement.
  void installSubstitutions();

 private:
  // Whether the desktop has a font of this family. Looked up in the list of installed families
  // rather than with QFontDatabase::hasFamily, which first runs fontconfig's substitution rules
  // on the name (about as costly as building several controls, for each name asked).
  bool installed(const QString& family);
  QString firstInstalled(const QStringList& families);
  QString replacementFor(const QString& family);

  QStringList families_installed_;
  bool families_read_ = false;
  std::map<std::string, QString> families_;
};

// Loads fontconfig's configuration and font caches on a thread of its own. Reading the
// configuration takes about as long as starting the application and connecting to the display;
// started first thing, the two overlap, and the window's first font question finds fontconfig
// ready. fontconfig keeps one configuration for the process and sets it up once, also when
// several threads ask for it.
class FontconfigPreload {
 public:
  // before: other start-up work for the same thread, done first (may be empty).
  explicit FontconfigPreload(std::function<void()> before = {});
  ~FontconfigPreload();
  FontconfigPreload(const FontconfigPreload&) = delete;
  FontconfigPreload& operator=(const FontconfigPreload&) = delete;

  // Returns when the configuration is loaded; the thread sleeps in join, nothing spins.
  void wait();

 private:
  std::thread thread_;
};

}  // namespace qx
