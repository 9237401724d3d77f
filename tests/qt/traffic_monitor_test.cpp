// The traffic monitor window on the Qt backend: lines as the log holds them, following live,
// bounded, copied and saved; the link is attached only while the window is open.

#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QClipboard>
#include <QGuiApplication>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <filesystem>

#include "fake/fake_platform.h"
#include "platform/qt/qt_traffic_monitor.h"
#include "qt_test_support.h"

namespace qx {
namespace {

Bytes bytes(const std::string& s) { return Bytes(s.begin(), s.end()); }

class TrafficMonitorTest : public ::testing::Test, public test::ToolkitFixture {
 protected:
  QTableView* view() {
    return monitor.window() ? monitor.window()->findChild<QTableView*>("traffic_lines") : nullptr;
  }
  int rows() { return view() ? view()->model()->rowCount() : -1; }
  QString cell(int row, int column) {
    return view()->model()->index(row, column).data().toString();
  }
  std::string fileText(const std::string& name) { return files.read(name).value_or("(none)"); }

  std::uint32_t now = ((9 * 60 + 30) * 60 + 5) * 1000 + 7;
  TrafficLog log{[this] { return now; }, 3};
  fake::FakeFileDialog dialog;
  fake::FakeMessageBox msgbox;
  fake::TempFileSystem files;
  std::vector<bool> attached;
  QtTrafficMonitor monitor{
      log, dialog, files, msgbox, [this](bool on) { attached.push_back(on); }, &window()};
};

TEST_F(TrafficMonitorTest, OpensOnRequestAndListsTheNewestLinesLive) {
  EXPECT_EQ(monitor.window(), nullptr) << "nothing is built until it is asked for";
  EXPECT_TRUE(attached.empty());
  log.sent(bytes("WP_Aspect[?]$\r"));
  monitor.open();
  EXPECT_EQ(attached, std::vector<bool>{true});
  ASSERT_TRUE(monitor.window()->isVisible());
  EXPECT_TRUE(monitor.window()->isWindow()) << "a window of its own";
  EXPECT_EQ(monitor.window()->accessibleName(), "Traffic monitor");
  EXPECT_EQ(view()->accessibleName(), "Traffic lines");
  for (const char* b : {"traffic_copy", "traffic_save"})
    EXPECT_FALSE(monitor.window()->findChild<QPushButton*>(b)->accessibleName().isEmpty()) << b;
  ASSERT_EQ(rows(), 1);
  EXPECT_EQ(cell(0, TrafficModel::kTime), "09:30:05.007");
  EXPECT_EQ(cell(0, TrafficModel::kDirection), "sent");
  EXPECT_EQ(cell(0, TrafficModel::kText), "WP_Aspect[?]$<CR>");
  EXPECT_EQ(cell(0, TrafficModel::kHex), "57 50 5F 41 73 70 65 63 74 5B 3F 5D 24 0D");

  // Following live, and bounded: the log keeps three lines, so does the list.
  log.received(bytes("WP_Aspect[16:9]$\r"));
  log.sent(bytes("WP_Info[?]$\r"));
  log.received(bytes("WP_Info[\x01]$\r"));
  ASSERT_TRUE(
      test::pumpUntil([&] { return cell(2, TrafficModel::kText) == "WP_Info[<01>]$<CR>"; }));
  EXPECT_EQ(rows(), 3);
  EXPECT_EQ(cell(0, TrafficModel::kText), "WP_Aspect[16:9]$<CR>");
  EXPECT_EQ(cell(0, TrafficModel::kDirection), "received");

  monitor.close();
  EXPECT_EQ(attached, (std::vector<bool>{true, false}));
  monitor.open();
  EXPECT_EQ(attached, (std::vector<bool>{true, false, true}));
  EXPECT_EQ(rows(), 3) << "what was listed stays";
}

TEST_F(TrafficMonitorTest, CopiesTheSelectionOrEverythingAndSavesWholeOrNotAtAll) {
  log.sent(bytes("A]$\r"));
  log.received(bytes("B]$\r"));
  monitor.open();
  monitor.copy();
  const QString all =
      "09:30:05.007\tsent\tA]$<CR>\t41 5D 24 0D\n"
      "09:30:05.007\treceived\tB]$<CR>\t42 5D 24 0D\n";
  EXPECT_EQ(QGuiApplication::clipboard()->text(), all);
  view()->selectRow(1);
  QTest::keyClick(view(), Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "09:30:05.007\treceived\tB]$<CR>\t42 5D 24 0D\n");

  struct Case {
    const char* name;
    bool exists, fail;
    MsgAnswer overwrite;
    std::string file;  // afterwards
    std::vector<std::string> boxes;
  };
  const std::string path = files.path("t.txt");
  const Case cases[] = {
      {"new file", false, false, MsgAnswer::Yes, all.toStdString(), {}},
      {"existing, not overwritten",
       true,
       false,
       MsgAnswer::No,
       "old",
       {path + " Overwrite file ?"}},
      {"existing, overwritten",
       true,
       false,
       MsgAnswer::Yes,
       all.toStdString(),
       {path + " Overwrite file ?"}},
      {"failed write keeps the old file",
       true,
       true,
       MsgAnswer::Yes,
       "old",
       {path + " Overwrite file ?", path + " could not be saved !"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(path);
    if (c.exists) files.write("t.txt", "old");
    files.fail_writes = c.fail;
    msgbox.shown.clear();
    msgbox.answers = {c.overwrite, MsgAnswer::Ok};
    dialog.results = {path};
    monitor.save();
    EXPECT_EQ(fileText("t.txt"), c.file);
    EXPECT_EQ(msgbox.texts(), c.boxes);
  }
  // Cancelled: nothing written, nothing asked.
  files.fail_writes = false;
  std::filesystem::remove(path);
  dialog.results = {std::nullopt};
  monitor.save();
  EXPECT_EQ(fileText("t.txt"), "(none)");
}

}  // namespace
}  // namespace qx
