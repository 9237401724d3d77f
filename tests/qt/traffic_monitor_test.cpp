// The traffic monitor window on the Qt backend: rows as the log holds them, following live,
// bounded; events set apart; clear, pause, find, filter; copy, save (text and CSV, with a
// header) and record to a file; names and keys.

#include <gtest/gtest.h>
#include <pty.h>
#include <unistd.h>

#include <QAbstractItemModel>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <filesystem>

#include "fake/fake_platform.h"
#include "platform/qt/qt_traffic_monitor.h"
#include "qt_test_support.h"

namespace qx {
namespace {

// Copies the string's characters in order, so a literal such as "WP_Aspect[?]$\r" becomes the 14
// raw bytes the log records.
Bytes bytes(const std::string& s) { return Bytes(s.begin(), s.end()); }

// The monitor member takes references to the log and the three fakes, so it must stay declared
// after them; the fixture's window() is its parent.
class TrafficMonitorTest : public ::testing::Test, public test::ToolkitFixture {
 protected:
  QTableView* view() {
    // The monitor builds its window only when first opened, so this yields nullptr before open()
    // and rows() then reports -1.
    return monitor.window() ? monitor.window()->findChild<QTableView*>("traffic_lines") : nullptr;
  }
  template <class W>
  W* child(const char* name) {
    // Only valid after open(): it dereferences the window without a check.
    return monitor.window()->findChild<W*>(name);
  }
  // Opens the monitor and makes it the active window, as a user's Ctrl+T does.
  QWidget* openActive() {
    // Activation is needed for keyboard tests: key clicks and focus changes behave as for a user
    // only in the active window.
    monitor.open();
    QApplication::setActiveWindow(monitor.window());
    EXPECT_TRUE(QTest::qWaitForWindowActive(monitor.window()));
    return monitor.window();
  }
  // -1 tells "no window yet" apart from an empty list.
  int rows() { return view() ? view()->model()->rowCount() : -1; }
  QString cell(int row, int column) {
    // Reads the display text, the same string the user sees in that column.
    return view()->model()->index(row, column).data().toString();
  }
  std::vector<QString> column(int c) {
    std::vector<QString> out;
    for (int r = 0; r < rows(); ++r) out.push_back(cell(r, c));
    return out;
  }
  // Lets the batched refresh run.
  void settle() { QTest::qWait(120); }
  // "(none)" marks a file that could not be read, so cancelled or absent saves can be compared
  // with a plain string.
  std::string fileText(const std::string& name) { return files.read(name).value_or("(none)"); }

  // 9 h 30 min 5 s 7 ms after midnight: ((9*60+30)*60+5)*1000+7 = 34205007, shown in the time
  // column as 09:30:05.007.
  std::uint32_t now = ((9 * 60 + 30) * 60 + 5) * 1000 + 7;
  // The clock lambda reads now on each call, so a test moves time by changing now; 3 bounds the
  // log to three lines.
  TrafficLog log{[this] { return now; }, 3};
  fake::FakeFileDialog dialog;
  fake::FakeMessageBox msgbox;
  fake::TempFileSystem files;
  // "QX-ZENK-RX v9.9" reappears in the headers of saved and recorded files.
  QtTrafficMonitor monitor{log, dialog, files, msgbox, "QX-ZENK-RX v9.9", &window()};
};

TEST_F(TrafficMonitorTest, OpensOnRequestAndListsTheNewestLinesLive) {
  EXPECT_EQ(monitor.window(), nullptr) << "nothing is built until it is asked for";
  // Logged before the window exists, to show that opening lists lines already held.
  log.sent(bytes("WP_Aspect[?]$\r"));
  monitor.open();
  ASSERT_TRUE(monitor.window()->isVisible());
  EXPECT_TRUE(monitor.window()->isWindow()) << "a window of its own";
  ASSERT_EQ(rows(), 1) << "what was recorded before it opened";
  EXPECT_EQ(cell(0, TrafficModel::kTime), "09:30:05.007");
  EXPECT_EQ(cell(0, TrafficModel::kSince), "+0 ms");
  EXPECT_EQ(cell(0, TrafficModel::kDirection), "sent");
  EXPECT_EQ(cell(0, TrafficModel::kText), "WP_Aspect[?]$<CR>");
  // One hex byte per input byte, \r included as 0D.
  EXPECT_EQ(cell(0, TrafficModel::kHex), "57 50 5F 41 73 70 65 63 74 5B 3F 5D 24 0D");

  // Following live, and bounded: the log keeps three lines, so does the list.
  now += 25;
  // Arrives 25 ms after the first line, hence "+25 ms" below; the next two lines add no time and
  // show "+0 ms".
  log.received(bytes("WP_Aspect[16:9]$\r"));
  log.sent(bytes("WP_Info[?]$\r"));
  // The control byte 0x01 is shown as <01>, just as \r is shown as <CR>.
  log.received(bytes("WP_Info[\x01]$\r"));
  // Rows appear through the batched refresh, not at once, so the test pumps events until the
  // newest row shows up; by then the oldest line has fallen out of the three.
  ASSERT_TRUE(
      test::pumpUntil([&] { return cell(2, TrafficModel::kText) == "WP_Info[<01>]$<CR>"; }));
  EXPECT_EQ(rows(), 3);
  EXPECT_EQ(cell(0, TrafficModel::kText), "WP_Aspect[16:9]$<CR>");
  EXPECT_EQ(cell(0, TrafficModel::kSince), "+25 ms");

  // An event: its own look, and a screen reader hears it as one.
  log.portLost();
  // The event is a fourth line, so WP_Aspect[16:9] falls out in turn.
  ASSERT_TRUE(test::pumpUntil([&] { return cell(2, TrafficModel::kDirection) == "event"; }));
  const QModelIndex text = view()->model()->index(2, TrafficModel::kText);
  EXPECT_EQ(text.data(Qt::AccessibleTextRole).toString(), "Event: " + text.data().toString());
  EXPECT_TRUE(text.data(Qt::BackgroundRole).isValid());
  // Only event rows get a background; row 1 is an ordinary sent line.
  EXPECT_FALSE(view()->model()->index(1, TrafficModel::kText).data(Qt::BackgroundRole).isValid());

  // The detail pane holds the current row whole.
  view()->setCurrentIndex(view()->model()->index(0, 0));
  // Row 0 is now WP_Info[?]$\r, whose 12 bytes the pane lists with their count.
  EXPECT_TRUE(child<QPlainTextEdit>("traffic_detail")
                  ->toPlainText()
                  .contains("12 bytes: 57 50 5F 49 6E 66 6F 5B 3F 5D 24 0D"));

  QTest::keyClick(view(), Qt::Key_Escape);
  EXPECT_FALSE(monitor.isOpen()) << "Escape closes it";
  // The log keeps taking lines while closed; on reopening, "K" is the newest of the three rows.
  log.sent(bytes("K"));
  monitor.open();
  EXPECT_EQ(cell(2, TrafficModel::kText), "K") << "recorded while closed";
}

TEST_F(TrafficMonitorTest, EveryControlIsNamedAndTabGoesInReadingOrder) {
  QWidget* w = openActive();
  const char* order[] = {"traffic_find",        "traffic_find_mode", "traffic_find_previous",
                         "traffic_find_next",   "traffic_show_sent", "traffic_show_received",
                         "traffic_show_events", "traffic_pause",     "traffic_lines",
                         "traffic_detail",      "traffic_record",    "traffic_clear",
                         "traffic_copy",        "traffic_save",      "traffic_save_csv"};
  // Each control in the list must be the next Tab stop after the one before it.
  QWidget* previous = nullptr;
  for (const char* name : order) {
    QWidget* c = w->findChild<QWidget*>(name);
    ASSERT_TRUE(c) << name;
    EXPECT_FALSE(c->accessibleName().isEmpty()) << name;
    if (previous) {
      // The next widget that Tab stops at.
      QWidget* next = previous->nextInFocusChain();
      // Widgets without Tab focus are skipped, as Tab skips them; stopping back at previous keeps
      // the walk from running round the chain forever.
      while (next != previous && !(next->focusPolicy() & Qt::TabFocus))
        next = next->nextInFocusChain();
      EXPECT_EQ(next, c) << name;
    }
    previous = c;
  }
  // Ctrl+F, pressed on the window and not on the field, must move the focus into the find field.
  QTest::keyClick(w, Qt::Key_F, Qt::ControlModifier);
  EXPECT_EQ(QApplication::focusWidget(), w->findChild<QWidget*>("traffic_find"));
}

TEST_F(TrafficMonitorTest, ClearPauseFindAndFilterByKeys) {
  // No capacity is given, so this log keeps all five lines below.
  TrafficLog big([this] { return now; });
  QtTrafficMonitor m(big, dialog, files, msgbox, "t", &window());
  big.connected("COM1", "/dev/ttyS0");
  big.sent(bytes("WP_Aspect[?]$\r"));
  big.received(bytes("WP_Aspect[16:9]$\r"));
  big.sent(bytes("WP_Info[?]$\r"));
  // Produces the event row "No reply to WP_Info[?]$<CR> after 1510 ms", with the wait in
  // milliseconds.
  big.transactionEnded(bytes("WP_Info[?]$\r"), std::nullopt, 1510);
  m.open();
  QWidget* w = m.window();
  QApplication::setActiveWindow(w);
  ASSERT_TRUE(QTest::qWaitForWindowActive(w));
  auto* v = w->findChild<QTableView*>("traffic_lines");
  auto texts = [&] {
    std::vector<std::string> out;
    for (int r = 0; r < v->model()->rowCount(); ++r)
      out.push_back(v->model()->index(r, TrafficModel::kText).data().toString().toStdString());
    return out;
  };
  ASSERT_EQ(v->model()->rowCount(), 5);

  // Filter: Alt+V... the boxes by their mnemonic-free names, toggled with Space.
  auto toggle = [&](const char* name) {
    // Each box starts checked, since all five rows show at first; Space on the focused box flips
    // it.
    auto* box = w->findChild<QCheckBox*>(name);
    box->setFocus();
    QTest::keyClick(box, Qt::Key_Space);
  };
  toggle("traffic_show_received");
  toggle("traffic_show_events");
  // With received lines and events hidden, only the two sent lines remain.
  EXPECT_EQ(texts(), (std::vector<std::string>{"WP_Aspect[?]$<CR>", "WP_Info[?]$<CR>"}));
  toggle("traffic_show_sent");
  toggle("traffic_show_events");
  // Events back and sent lines hidden: only the two event rows remain.
  EXPECT_EQ(texts(), (std::vector<std::string>{"Connected: COM1 (/dev/ttyS0)",
                                               "No reply to WP_Info[?]$<CR> after 1510 ms"}));
  toggle("traffic_show_sent");
  toggle("traffic_show_received");
  ASSERT_EQ(v->model()->rowCount(), 5);

  // Find: Ctrl+F, type, Enter for next, Shift+Enter for previous, F3; hex by whole bytes.
  QTest::keyClick(w, Qt::Key_F, Qt::ControlModifier);
  auto* find = w->findChild<QLineEdit*>("traffic_find");
  ASSERT_EQ(QApplication::focusWidget(), find);
  QTest::keyClicks(find, "wp_");
  QTest::keyClick(find, Qt::Key_Return);
  // The search ignores case and starts from the top; row 0 is the "Connected" event, so the first
  // hit is row 1.
  EXPECT_EQ(v->currentIndex().row(), 1) << "the first match from the top";
  QTest::keyClick(find, Qt::Key_Return);
  EXPECT_EQ(v->currentIndex().row(), 2);
  QTest::keyClick(find, Qt::Key_Return, Qt::ShiftModifier);
  EXPECT_EQ(v->currentIndex().row(), 1);
  QTest::keyClick(w, Qt::Key_F3);
  QTest::keyClick(w, Qt::Key_F3);
  QTest::keyClick(w, Qt::Key_F3);
  // From row 1, three presses of F3 step to rows 2, 3 and 4; row 4 is the "No reply to WP_Info"
  // event.
  EXPECT_EQ(v->currentIndex().row(), 4) << "the event's text holds it too";
  QTest::keyClick(w, Qt::Key_F3);
  // One more press after the last match wraps to the first, row 1.
  EXPECT_EQ(v->currentIndex().row(), 1) << "round past the end";
  find->clear();
  QTest::keyClicks(find, "no reply");
  QTest::keyClick(find, Qt::Key_Return);
  EXPECT_EQ(v->currentIndex().row(), 4) << "events are found too";
  auto* mode = w->findChild<QComboBox*>("traffic_find_mode");
  // Index 1 switches the find field to hex search.
  mode->setCurrentIndex(1);
  struct HexCase {
    const char* needle;
    int row;  // -1: not found
  };
  // Spaces in the needle do not count ("3A39" finds the ':' and '9' of "16:9" in row 2), but
  // matches must start on byte boundaries: "D2" would fit the digits of "5D 24" only across two
  // bytes, so it is not found.
  for (const HexCase& c : {HexCase{"5d 24 0d", 1}, HexCase{"3A39", 2}, HexCase{"D2", -1}}) {
    SCOPED_TRACE(c.needle);
    // Clearing the current row makes each search start from the top.
    v->setCurrentIndex({});
    find->setText(QString::fromLatin1(c.needle));
    QTest::keyClick(find, Qt::Key_Return);
    if (c.row >= 0) {
      EXPECT_EQ(v->currentIndex().row(), c.row);
    }
    // The status label stays empty on a hit and holds a message on a miss.
    EXPECT_EQ(w->findChild<QLabel*>("traffic_find_status")->text().isEmpty(), c.row >= 0);
  }

  // Pause: the list holds still and counts what came; recording goes on.
  auto* pause = w->findChild<QPushButton*>("traffic_pause");
  pause->setFocus();
  QTest::keyClick(pause, Qt::Key_Space);
  big.sent(bytes("A"));
  big.sent(bytes("B"));
  settle();
  EXPECT_EQ(v->model()->rowCount(), 5);
  // The view still shows five rows while the log already holds seven lines.
  EXPECT_EQ(w->findChild<QLabel*>("traffic_pause_status")->text(), "Paused: 2 new rows");
  EXPECT_EQ(big.lines().size(), 7u);
  QTest::keyClick(pause, Qt::Key_Space);
  // Unpausing brings the view up to the log at once.
  EXPECT_EQ(v->model()->rowCount(), 7);

  // Clear: the list and the memory.
  auto* clear = w->findChild<QPushButton*>("traffic_clear");
  clear->setFocus();
  QTest::keyClick(clear, Qt::Key_Space);
  EXPECT_EQ(v->model()->rowCount(), 0);
  // Clearing empties the log itself, not only the view.
  EXPECT_TRUE(big.lines().empty());
  big.sent(bytes("C"));
  settle();
  EXPECT_EQ(texts(), std::vector<std::string>{"C"});
}

TEST_F(TrafficMonitorTest, CopiesTheSelectionOrEverythingAndSavesWholeOrNotAtAll) {
  log.connected("COM1", "/dev/ttyS0");
  log.sent(bytes("A]$\r"));
  log.received(bytes("B,\"]$\r"));
  monitor.open();
  // With no row selected, copy takes every row: tab-separated columns, one line per row, and an
  // empty hex field for an event.
  monitor.copy();
  const std::string rows_text =
      "09:30:05.007\t+0 ms\tevent\tConnected: COM1 (/dev/ttyS0)\t\n"
      "09:30:05.007\t+0 ms\tsent\tA]$<CR>\t41 5D 24 0D\n"
      "09:30:05.007\t+0 ms\treceived\tB,\"]$<CR>\t42 2C 22 5D 24 0D\n";
  EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), rows_text);
  view()->selectRow(1);
  // Ctrl+C on the list copies just the selected row.
  QTest::keyClick(view(), Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QGuiApplication::clipboard()->text(),
            "09:30:05.007\t+0 ms\tsent\tA]$<CR>\t41 5D 24 0D\n");

  const std::string header_start =
      "# Traffic of QX-ZENK-RX v9.9\n# Port: COM1 (/dev/ttyS0)\n# Date: ";
  struct Case {
    const char* name;
    // exists: an old file is there; fail: writes fail; overwrite: the answer to the overwrite
    // question; written: whether the new text must end up in the file.
    bool exists, fail;
    MsgAnswer overwrite;
    bool written;
    std::vector<std::string> boxes;
  };
  const std::string path = files.path("t.txt");
  const Case cases[] = {
      {"new file", false, false, MsgAnswer::Yes, true, {}},
      {"existing, not overwritten",
       true,
       false,
       MsgAnswer::No,
       false,
       {path + " Overwrite file ?"}},
      {"existing, overwritten", true, false, MsgAnswer::Yes, true, {path + " Overwrite file ?"}},
      {"failed write keeps the old file",
       true,
       true,
       MsgAnswer::Yes,
       false,
       {path + " Overwrite file ?", path + " could not be saved !"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from a clean file so no earlier save leaks into it.
    std::filesystem::remove(path);
    if (c.exists) files.write("t.txt", "old");
    files.fail_writes = c.fail;
    msgbox.shown.clear();
    // The second answer serves the error box in the failed-write case.
    msgbox.answers = {c.overwrite, MsgAnswer::Ok};
    dialog.results = {path};
    monitor.save(false);
    const std::string text = fileText("t.txt");
    if (c.written) {
      EXPECT_TRUE(text.starts_with(header_start)) << text;
      EXPECT_TRUE(text.ends_with("\n" + rows_text)) << text;
      EXPECT_NE(text.find(" UTC"), std::string::npos) << "the time zone";
    } else {
      // A refused overwrite or a failed write must leave the old content whole.
      EXPECT_EQ(text, "old");
    }
    EXPECT_EQ(msgbox.texts(), c.boxes);
  }
  // Cancelled: nothing written, nothing asked.
  files.fail_writes = false;
  std::filesystem::remove(path);
  // nullopt stands for a cancelled dialog.
  dialog.results = {std::nullopt};
  monitor.save(false);
  EXPECT_EQ(fileText("t.txt"), "(none)");

  // CSV: the header as records, then the heading and properly quoted fields.
  dialog.results = {files.path("t.csv")};
  monitor.save(true);
  const std::string csv = fileText("t.csv");
  // The CSV header lines drop the leading "# " of the text header and end in \r\n.
  EXPECT_TRUE(csv.starts_with("Traffic of QX-ZENK-RX v9.9\r\nPort: COM1 (/dev/ttyS0)\r\nDate: "))
      << csv;
  EXPECT_TRUE(
      csv.ends_with("number,time,since_ms,direction,text,hex\r\n"
                    "1,09:30:05.007,0,event,Connected: COM1 (/dev/ttyS0),\r\n"
                    "2,09:30:05.007,0,sent,A]$<CR>,41 5D 24 0D\r\n"
                    "3,09:30:05.007,0,received,\"B,\"\"]$<CR>\",42 2C 22 5D 24 0D\r\n"))
      << csv;
}

// Recording appends every line as it comes, window open or not; a failed write (a full disk:
// /dev/full) is reported once, the recording stops and the log goes on.
TEST_F(TrafficMonitorTest, RecordsToAFileAndReportsAFailedWriteOnce) {
  const std::string path = files.path("rec.log");
  // Existing content shows that recording appends instead of truncating.
  files.write("rec.log", "earlier\n");
  monitor.open();
  dialog.results = {path};
  auto* record = child<QCheckBox>("traffic_record");
  record->setFocus();
  // Checking the box asks the file dialog for the path and starts recording.
  QTest::keyClick(record, Qt::Key_Space);
  ASSERT_TRUE(monitor.recording());
  EXPECT_TRUE(record->isChecked());
  monitor.close();
  log.sent(bytes("A"));
  const std::string text = fileText("rec.log");
  EXPECT_TRUE(text.starts_with("earlier\n# Traffic of QX-ZENK-RX v9.9\n")) << "appended";
  // Written through at once, even with the window closed.
  EXPECT_TRUE(text.ends_with("\tsent\tA\t41\n")) << "written through at once: " << text;
  monitor.stopRecording();

  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  // Writing the header to /dev/full fails, so recording never starts.
  ASSERT_FALSE(monitor.startRecording("/dev/full")) << "the header cannot be written";
  EXPECT_EQ(msgbox.texts(), std::vector<std::string>{"/dev/full cannot be recorded to !"});

  // A file that takes the header and then fails: a terminal whose other end goes away.
  msgbox.shown.clear();
  monitor.open();
  int master = -1, slave = -1;
  ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  const std::string tty = ::ttyname(slave);
  // The header still goes through while both ends of the pseudo-terminal are open.
  ASSERT_TRUE(monitor.startRecording(tty));
  ::close(slave);
  ::close(master);
  // With both ends closed, writes to the terminal now fail; two lines check that the failure is
  // reported only once.
  log.sent(Bytes(100, 'x'));
  log.sent(Bytes(100, 'y'));
  ASSERT_TRUE(test::pumpUntil([&] { return !msgbox.shown.empty(); }));
  // Gives a second report, were there one, time to show.
  settle();
  ASSERT_EQ(msgbox.texts().size(), 1u) << "reported once";
  EXPECT_TRUE(msgbox.texts()[0].starts_with("Recording to " + tty + " stopped"))
      << msgbox.texts()[0];
  EXPECT_FALSE(monitor.recording());
  // The checkbox follows the stopped recording.
  EXPECT_FALSE(record->isChecked());
  log.sent(bytes("after"));
  EXPECT_EQ(log.lines().back().bytes, bytes("after")) << "memory goes on";
}

}  // namespace
}  // namespace qx
