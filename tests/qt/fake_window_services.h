#pragma once
// The services behind the whole window in the Qt tests: virtual time, the simulator's receiver
// model behind a fake serial port, fake boxes and dialogs, and a program folder holding the page
// selector's pictures, as next to the real binary.

#include <gtest/gtest.h>

#include <QFile>
#include <QString>

#include "fake/fake_platform.h"
#include "platform/services.h"

namespace qx::test {

struct FakeWindowServices {
  FakeWindowServices() {
    for (const char* picture : {"ball_red.gif", "ball_gray.bmp"}) {
      QFile f(QStringLiteral(QX_DATA_DIR "/") + QLatin1String(picture));
      EXPECT_TRUE(f.open(QIODevice::ReadOnly));
      files.write(picture, f.readAll().toStdString());
    }
  }

  fake::Scheduler sched;
  qxsim::ReceiverModel model;
  fake::FakeSerialPort port{sched, model};
  fake::FakeMessageBox msgbox;
  fake::FakeFileDialog dialog;
  fake::TempFileSystem files;
  fake::FakePortWatch watch{sched, port};
  Services services{sched, sched, port, msgbox, dialog, files, watch};
};

}  // namespace qx::test
