// The font catalog picks the design's family where the desktop has it and its stand-in where it
// does not, whatever the case of the name.

#include <gtest/gtest.h>

#include <QFontDatabase>

#include "platform/qt/qt_fonts.h"

namespace qx {
namespace {

bool hasFont(const char* family) {
  return QFontDatabase::families().contains(QString::fromLatin1(family), Qt::CaseInsensitive);
}

TEST(FontCatalogTest, InstalledFamilyStaysAndMissingOnesGetTheirStandIn) {
  // The test machine has the DejaVu faces (a dependency of the tool) and none of the design's
  // Windows families.
  ASSERT_TRUE(hasFont("DejaVu Sans"));
  ASSERT_TRUE(hasFont("DejaVu Sans Mono"));
  if (hasFont("Verdana") || hasFont("Arial") || hasFont("DotumChe") || hasFont("Fixedsys"))
    GTEST_SKIP() << "a design family is installed here";
  const QString arial_stand_in = hasFont("Liberation Sans") ? "Liberation Sans" : "DejaVu Sans";

  struct Case {
    const char* design;
    QString expected;
  };
  const Case cases[] = {
      {"DejaVu Sans", "DejaVu Sans"},
      {"dejavu sans mono", "dejavu sans mono"},  // installed, in any case: used as named
      {"Verdana", "DejaVu Sans"},
      {"Arial", arial_stand_in},
      {"DotumChe", "DejaVu Sans Mono"},
      {"Fixedsys", "DejaVu Sans Mono"},
      {"No Such Family", "DejaVu Sans"},
  };
  FontCatalog catalog;
  for (const auto& c : cases) {
    EXPECT_EQ(catalog.family(c.design), c.expected) << c.design;
    EXPECT_EQ(catalog.family(c.design), c.expected) << c.design << ", asked again";
  }
  // The font of a fixed-pitch design family is marked fixed-pitch at the design's pixel size.
  const QFont mono = catalog.font(FontSpec{"DotumChe", 12, false});
  EXPECT_EQ(mono.family(), "DejaVu Sans Mono");
  EXPECT_TRUE(mono.fixedPitch());
  EXPECT_EQ(mono.pixelSize(), 16);
}

}  // namespace
}  // namespace qx
