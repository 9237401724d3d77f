// The page selector's balls on the Qt backend when the program directory's pictures cannot be
// read: the built-in balls stand in, so the red ball still marks the page shown.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLabel>
#include <QPixmap>
#include <QTest>

#include "fake/fake_platform.h"
#include "platform/form.h"
#include "platform/qt/qt_toolkit.h"
#include "shell/layout_table.h"
#include "shell/main_form.h"

namespace qx {
namespace {

enum class Mark { Red, Grey, Other };

// Which built-in ball a ball image shows.
Mark markOf(QtWindow& window, const char* key) {
  auto* label = window.findChild<QLabel*>(QLatin1String(key));
  if (!label || label->pixmap().isNull()) return Mark::Other;
  const QImage shown = label->pixmap().toImage();
  if (shown == QPixmap(QLatin1String(kBuiltInRedBall)).toImage()) return Mark::Red;
  if (shown == QPixmap(QLatin1String(kBuiltInGreyBall)).toImage()) return Mark::Grey;
  return Mark::Other;
}

TEST(BallsTest, PicturesThatCannotBeReadGiveWayToTheBuiltInBalls) {
  fake::Scheduler sched;
  qxsim::ReceiverModel model;
  fake::FakeSerialPort port{sched, model};
  fake::FakeMessageBox msgbox;
  fake::FakeFileDialog dialog;
  fake::TempFileSystem files;  // no ball_red.gif at all
  files.write("ball_gray.bmp", "not a picture");
  fake::FakePortWatch watch{sched, port};
  Services services{sched, sched, port, msgbox, dialog, files, watch};
  QtToolkit toolkit{QX_DATA_DIR};
  Form form(toolkit, MainLayout(), QX_DATA_DIR);
  MainForm main(form, services);
  main.load();
  QtWindow& window = *toolkit.window();

  struct Step {
    const char* title;
    Mark proj, zenk, panel;
  };
  const Step steps[] = {
      {"lab_title_zenk", Mark::Grey, Mark::Red, Mark::Grey},
      {"lab_title_panel", Mark::Grey, Mark::Grey, Mark::Red},
      {"lab_title_proj", Mark::Red, Mark::Grey, Mark::Grey},
  };
  window.show();
  ASSERT_FALSE(QPixmap(QLatin1String(kBuiltInRedBall)).isNull());
  ASSERT_EQ(markOf(window, "img_ball_proj"), Mark::Red) << "before the first switch";
  for (const auto& s : steps) {
    SCOPED_TRACE(s.title);
    QTest::mouseClick(window.findChild<QLabel*>(QLatin1String(s.title)), Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_EQ(markOf(window, "img_ball_proj"), s.proj);
    EXPECT_EQ(markOf(window, "img_ball_zenk"), s.zenk);
    EXPECT_EQ(markOf(window, "img_ball_panel"), s.panel);
  }
}

}  // namespace
}  // namespace qx
