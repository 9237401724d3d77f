// Pictures on scaled screens: the drawing at twice the size is taken where there is one.

#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QStringList>
#include <QTemporaryDir>

#include "platform/qt/qt_controls.h"

namespace qx {
namespace {

TEST(PicturesTest, ScaledScreensGetTheDrawingAtTwiceTheSize) {
  const QString data = QStringLiteral(QX_DATA_DIR);
  const QPixmap plain = LoadPictureForRatio(data + "/key_menu.png", 1.0);
  ASSERT_FALSE(plain.isNull());
  EXPECT_EQ(plain.size(), QSize(90, 40));

  const QPixmap sharp = LoadPictureForRatio(data + "/key_menu.png", 2.0);
  EXPECT_EQ(sharp.size(), QSize(180, 80));
  EXPECT_EQ(sharp.devicePixelRatio(), 2.0);
  EXPECT_EQ(sharp.deviceIndependentSize().toSize(), QSize(90, 40)) << "laid out at the same size";

  // Every picture of the window has its drawing at twice the size.
  for (const char* name :
       {"logo.png", "key_minus.png", "key_plus.png", "cr.png", "ball_red.gif", "ball_gray.bmp"}) {
    const QPixmap p = LoadPictureForRatio(data + "/" + name, 1.5);
    EXPECT_EQ(p.devicePixelRatio(), 2.0) << name;
  }

  // A picture without one, or with one of the wrong size, is shown as it is.
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  ASSERT_TRUE(plain.save(dir.filePath("a.png")));
  ASSERT_TRUE(plain.save(dir.filePath("b.png")));
  ASSERT_TRUE(plain.save(dir.filePath("b@2x.png")));
  for (const char* name : {"a.png", "b.png"}) {
    const QPixmap p = LoadPictureForRatio(dir.filePath(name), 2.0);
    EXPECT_EQ(p.size(), QSize(90, 40)) << name;
    EXPECT_EQ(p.devicePixelRatio(), 1.0) << name;
  }
  EXPECT_TRUE(LoadPictureForRatio(dir.filePath("none.png"), 2.0).isNull());
}

// Pictures are read by the format their extension names; one whose contents are of another
// format is still read, by its contents; an unreadable one is null.
TEST(PicturesTest, APictureIsReadWhateverItsExtensionSays) {
  const QPixmap logo = ReadPicture(QStringLiteral(QX_DATA_DIR "/logo.png"));
  ASSERT_FALSE(logo.isNull());
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  ASSERT_TRUE(logo.save(dir.filePath("logo.gif"), "PNG"));
  ASSERT_TRUE(logo.save(dir.filePath("LOGO.PNG"), "PNG"));
  for (const char* name : {"logo.gif", "LOGO.PNG"}) {
    const QPixmap p = ReadPicture(dir.filePath(name));
    EXPECT_EQ(p.size(), logo.size()) << name;
    EXPECT_EQ(p.toImage().convertToFormat(QImage::Format_ARGB32),
              logo.toImage().convertToFormat(QImage::Format_ARGB32))
        << name;
  }
  QFile junk(dir.filePath("junk.png"));
  ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
  junk.write("not a picture");
  junk.close();
  EXPECT_TRUE(ReadPicture(junk.fileName()).isNull());
  EXPECT_TRUE(ReadPicture(dir.filePath("missing.png")).isNull());
}

// A picture file that is not there (an optional one, such as the small icon) is null, and no
// warning about it reaches the terminal.
TEST(PicturesTest, AMissingPictureIsReadQuietly) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  static QStringList warnings;
  warnings.clear();
  const QtMessageHandler previous = qInstallMessageHandler(
      [](QtMsgType, const QMessageLogContext&, const QString& text) { warnings << text; });
  const QPixmap none = ReadPicture(dir.filePath("app_icon_16.png"));
  qInstallMessageHandler(previous);
  EXPECT_TRUE(none.isNull());
  EXPECT_TRUE(warnings.isEmpty()) << warnings.join(u'\n').toStdString();
}

}  // namespace
}  // namespace qx
