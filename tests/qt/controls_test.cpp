// The Qt controls keep the event contract of platform/controls.h.

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include "qt_test_support.h"

namespace qx {
namespace {

using test::desc;
using K = ControlKind;

// Empty on purpose: make, widget, show and window, used by every test below, come from the toolkit
// fixture.
class ControlsTest : public ::testing::Test, public test::ToolkitFixture {};

TEST_F(ControlsTest, ListRaisesSelectionForEveryEntrySelectedByCodeOrUser) {
  auto list = make<ComboBox>(desc(K::ComboBox, "cbo_x"));
  auto* w = widget<QComboBox>(*list);
  int events = 0;
  list->onSelect([&] { ++events; });
  show();

  list->addItem("On");
  list->addItem("Off");
  list->addItem("Auto");
  EXPECT_EQ(list->selectedIndex(), -1) << "filling selects nothing";
  EXPECT_EQ(events, 0);

  list->setSelectedIndex(1);
  EXPECT_EQ(events, 1);
  list->setSelectedIndex(1);
  EXPECT_EQ(events, 2) << "the entry already shown, selected from code, raises the event too";
  list->setSelectedIndex(3);
  list->setSelectedIndex(-2);
  EXPECT_EQ(list->selectedIndex(), 1) << "indexes outside -1..count-1 are ignored";
  EXPECT_EQ(events, 2);

  // A user's choice by keyboard.
  w->setFocus();
  // From entry 1 the Down key moves to entry 2, the last one, and this user's choice raises the
  // event just as a choice from code does.
  QTest::keyClick(w, Qt::Key_Down);
  EXPECT_EQ(list->selectedIndex(), 2);
  EXPECT_EQ(events, 3);

  // A user's choice of the entry already shown, through the drop-down.
  w->showPopup();
  // The drop-down's view may not be visible at once, so events are pumped until it is before
  // Return is sent to it.
  ASSERT_TRUE(test::pumpUntil([&] { return w->view()->isVisible(); }));
  QTest::keyClick(w->view(), Qt::Key_Return);
  EXPECT_EQ(list->selectedIndex(), 2);
  EXPECT_EQ(events, 4);

  // Clearing a selection from code counts as a change: going from 2 to -1 raises the fifth event.
  list->setSelectedIndex(-1);
  EXPECT_EQ(events, 5);
  list->setSelectedIndex(-1);
  EXPECT_EQ(events, 5) << "clearing a list that has no selection raises nothing";
  list->setSelectedIndex(0);
  // Selecting entry 0 just before this raised the sixth event; clear then empties the list and
  // resets the selection to -1 without raising a seventh.
  list->clear();
  EXPECT_EQ(list->selectedIndex(), -1);
  EXPECT_EQ(list->count(), 0);
  EXPECT_EQ(list->itemText(0), "");
  EXPECT_EQ(events, 6) << "clear raises nothing";

  // A disabled list takes no choice.
  list->addItem("A");
  list->addItem("B");
  list->setEnabled(false);
  // With the list disabled, Down must leave events at 6.
  QTest::keyClick(w, Qt::Key_Down);
  EXPECT_EQ(events, 6);
}

// A page built late hands its lists their entries all at once.
TEST_F(ControlsTest, ListFilledAtOnceSelectsNothingAndKeepsItsSelection) {
  auto list = make<ComboBox>(desc(K::ComboBox, "cbo_x"));
  auto* qt_list = dynamic_cast<QtComboBox*>(list.get());
  ASSERT_NE(qt_list, nullptr);
  int events = 0;
  list->onSelect([&] { ++events; });
  show();

  // addItems is a QtComboBox member, so the list is reached through qt_list from the cast above.
  qt_list->addItems({"On", "Off"});
  EXPECT_EQ(list->count(), 2);
  EXPECT_EQ(list->itemText(1), "Off");
  EXPECT_EQ(list->selectedIndex(), -1) << "filling selects nothing";
  EXPECT_EQ(events, 0);

  list->setSelectedIndex(1);
  // Appending to a list that already has a selection must keep entry 1 and raise nothing, so
  // events stays at the 1 raised by setSelectedIndex.
  qt_list->addItems({"Auto",
                     "\xB1"
                     "5"});
  EXPECT_EQ(list->selectedIndex(), 1);
  // The literal is split so the hex escape stops before '5', which is itself a hex digit; the
  // entry must read back as that single byte followed by '5'.
  EXPECT_EQ(list->itemText(3),
            "\xB1"
            "5")
      << "entries are single-byte text";
  EXPECT_EQ(events, 1);
}

// The drop-down part of a list is built when it first drops down. Built late, after the list's
// font changed, it must come out as it does when built before the change: the same font and
// size, below the list, ten entries high.
TEST_F(ControlsTest, ListDropsDownTheSameWhenItsFontChangedBeforeTheFirstDropDown) {
  auto early = make<ComboBox>(desc(K::ComboBox, "cbo_early", {10, 10, 120, 24}));
  auto late = make<ComboBox>(desc(K::ComboBox, "cbo_late", {200, 10, 120, 24}));
  show();
  // Opens the list, waits for its view, records the view's font and its rectangle on screen, then
  // closes it again.
  auto dropDown = [](QComboBox* w) {
    w->showPopup();
    EXPECT_TRUE(test::pumpUntil([&] { return w->view()->isVisible(); }));
    const QFont font = w->view()->font();
    const QRect shown(w->view()->mapToGlobal(QPoint(0, 0)), w->view()->size());
    w->hidePopup();
    return std::pair{font, shown};
  };
  auto* e = widget<QComboBox>(*early);
  auto* l = widget<QComboBox>(*late);
  for (auto* list : {early.get(), late.get()})
    for (int i = 0; i < 30; ++i) list->addItem(std::to_string(i));
  // At this point only the early list has built its drop-down; the late one first builds its
  // drop-down after the font change below.
  dropDown(e);  // built before the font changes

  for (auto* w : {e, l}) {
    QFont big = w->font();
    big.setPixelSize(20);
    w->setFont(big);
  }
  const auto [early_font, early_rect] = dropDown(e);
  const auto [late_font, late_rect] = dropDown(l);
  // Both results are compared with the early list's drop-down, so a late-built view that picked up
  // the 20-pixel font, or came out another size, fails here.
  EXPECT_EQ(late_font, early_font);
  EXPECT_EQ(late_rect.size(), early_rect.size());
  EXPECT_GE(late_rect.top(), l->mapToGlobal(QPoint(0, l->height())).y()) << "below the list";
  // Eleven row heights leave one row of slack above ten, while still ruling out a view tall enough
  // to show all 30 entries.
  EXPECT_LE(late_rect.height(), 11 * l->view()->sizeHintForRow(0)) << "ten entries at a time";
}

TEST_F(ControlsTest, ListTakesTheColoursItIsNotGivenFromTheApplicationNotFromItsFrame) {
  // The window is grey; a list's outline is drawn from its Window colour, which must stay the
  // application's, and so must its disabled text. Its own colours are those of its layout row.
  ControlSpec row = desc(K::ComboBox, "cbo_colours");
  // The checks below expect back and fore to reach only the Base and Text colours, giving a white
  // field and black text.
  row.back = colors::kWhite;
  row.fore = colors::kBlack;
  auto list = make<ComboBox>(row);
  show();
  const QPalette app = QApplication::palette();
  const QPalette own = widget<QComboBox>(*list)->palette();
  // Guards the premise: if the window's Window colour matched the application's, equal colours
  // below would not show where the list took them from.
  ASSERT_NE(window().palette().color(QPalette::Window), app.color(QPalette::Window));
  // Every colour group is checked, so a palette that is right only in the active group still fails
  // for the inactive or disabled one.
  for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    EXPECT_EQ(own.color(group, QPalette::Window), app.color(group, QPalette::Window)) << group;
    EXPECT_EQ(own.color(group, QPalette::WindowText), app.color(group, QPalette::WindowText))
        << group;
    EXPECT_EQ(own.color(group, QPalette::Base), QColor(Qt::white)) << group;
    EXPECT_EQ(own.color(group, QPalette::Text), QColor(Qt::black)) << group;
  }
}

// Without a screen reader a list chosen from code leaves its drop-down unbuilt; a screen reader
// that starts later finds the chosen entry marked in it all the same.
TEST_F(ControlsTest, ListChosenBeforeAScreenReaderStartsHasItsEntryMarkedWhenOneStarts) {
  auto list = make<ComboBox>(desc(K::ComboBox, "cbo_x"));
  auto* w = widget<QComboBox>(*list);
  for (const char* e : {"A", "B", "C"}) list->addItem(e);
  // With a screen reader already listening, the drop-down might be built at once, and the test
  // would no longer cover the late case.
  ASSERT_FALSE(QAccessible::isActive());
  list->setSelectedIndex(2);

  QAccessible::setActive(true);
  QCoreApplication::processEvents();  // the marking waits for the reader's bridge to settle
  std::vector<int> marked;
  for (const auto& i : w->view()->selectionModel()->selectedIndexes()) marked.push_back(i.row());
  QAccessible::setActive(false);
  EXPECT_EQ(marked, std::vector<int>{2});
}

TEST_F(ControlsTest, ClicksReachOnlyEnabledControlsOnShownContainers) {
  auto frame = make<Container>(desc(K::Frame, "fra_x", {0, 0, 300, 200}, "Frame"));
  struct Case {
    const char* what;
    bool control_enabled, frame_visible, frame_enabled;
    int expected;
  };
  const Case cases[] = {
      {"enabled", true, true, true, 1},
      {"disabled", false, true, true, 0},
      {"in a hidden frame", true, false, true, 0},
      {"in a disabled frame", true, true, false, 0},
  };
  // Each control names fra_x and is also created with the frame as parent, so the frame's
  // visibility and enabled state reach it.
  auto button =
      make<Button>(desc(K::Button, "cmd_x", {10, 30, 80, 25}, "Go", "fra_x"), frame.get());
  auto label =
      make<Label>(desc(K::Label, "lab_x", {10, 70, 80, 20}, "Title", "fra_x"), frame.get());
  auto image_spec = desc(K::ImageBox, "img_x", {10, 100, 27, 25}, {}, "fra_x");
  image_spec.picture = ":/ball_red.gif";
  auto image = make<ImageBox>(image_spec, frame.get());
  // clicks[i] pairs with controls[i] below: 0 is the button, 1 the label, 2 the image.
  int clicks[3] = {};
  button->onClick([&] { ++clicks[0]; });
  label->onClick([&] { ++clicks[1]; });
  image->onClick([&] { ++clicks[2]; });
  show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window()));
  // Clicks go to the window at the control's place, so Qt finds the widget there as it does for
  // real input (a hidden widget is not found).
  auto clickAt = [&](Control& c) {
    QWidget* w = widget(c);
    const QPoint centre = w->mapTo(&window(), w->rect().center());
    QTest::mouseClick(window().windowHandle(), Qt::LeftButton, {}, centre);
  };

  // Each case sets both frame flags and every control's own flag afresh, so no case depends on the
  // state left by the one before it.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    frame->setVisible(c.frame_visible);
    frame->setEnabled(c.frame_enabled);
    Control* controls[3] = {button.get(), label.get(), image.get()};
    for (int i = 0; i < 3; ++i) {
      clicks[i] = 0;
      controls[i]->setEnabled(c.control_enabled);
      clickAt(*controls[i]);
      EXPECT_EQ(clicks[i], c.expected) << "control " << i;
    }
  }
}

TEST_F(ControlsTest, OptionButtonsOfOneArrayAreExclusiveAndSetTrueAlwaysRaisesClick) {
  auto frame = make<Container>(desc(K::Frame, "fra_x", {0, 0, 300, 200}, "Frame"));
  auto other = make<Container>(desc(K::Frame, "fra_y", {300, 0, 200, 200}, "Other"));
  // All three buttons share the key opt_x and differ only by index and container; they are
  // expected to be exclusive only within one container.
  auto mk = [&](int index, int left, Container* parent, const char* parent_name) {
    auto s = desc(K::OptionButton, "opt_x", {left, 30, 60, 17}, "Opt", parent_name);
    s.index = index;
    return make<OptionButton>(s, parent);
  };
  auto text = mk(0, 10, frame.get(), "fra_x");
  auto hex = mk(1, 80, frame.get(), "fra_x");
  auto elsewhere = mk(0, 10, other.get(), "fra_y");
  int text_clicks = 0, hex_clicks = 0;
  text->onClick([&] { ++text_clicks; });
  hex->onClick([&] { ++hex_clicks; });
  show();

  // elsewhere is checked first, so the test can show that checking text and then hex in fra_x
  // leaves it checked.
  elsewhere->setChecked(true);
  text->setChecked(true);
  text->setChecked(true);
  EXPECT_EQ(text_clicks, 2) << "setting true raises the click even when already checked";
  hex->setChecked(true);
  EXPECT_TRUE(hex->checked());
  EXPECT_FALSE(text->checked());
  EXPECT_TRUE(elsewhere->checked()) << "another container's array is apart";

  // After this, no button of fra_x is checked, because text was already cleared when hex was
  // checked.
  hex->setChecked(false);
  EXPECT_FALSE(hex->checked());
  EXPECT_EQ(hex_clicks, 1) << "setting false raises nothing";

  // The click lands inside the 60 by 17 button near its left edge and checks text again: its third
  // click event, and none for hex.
  QTest::mouseClick(widget(*text), Qt::LeftButton, {}, QPoint(8, 8));
  EXPECT_TRUE(text->checked());
  EXPECT_EQ(text_clicks, 3);
  EXPECT_EQ(hex_clicks, 1);
}

TEST_F(ControlsTest, CheckBoxRaisesClickWhenCodeChangesItOrTheUserClicks) {
  auto check = make<CheckBox>(desc(K::CheckBox, "chk_x", {10, 10, 19, 17}));
  int clicks = 0;
  check->onClick([&] { ++clicks; });
  show();
  // Unlike an option button, repeating a value raises nothing: only the change to 1 counts, so
  // clicks is 1 after the two setValue(1) calls.
  check->setValue(0);
  EXPECT_EQ(clicks, 0);
  check->setValue(1);
  check->setValue(1);
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(check->value(), 1);
  // A user's click toggles the box from 1 to 0 and raises the second click.
  QTest::mouseClick(widget(*check), Qt::LeftButton, {}, QPoint(8, 8));
  EXPECT_EQ(check->value(), 0);
  EXPECT_EQ(clicks, 2);
}

TEST_F(ControlsTest, TextSetByCodeIsNeverCutAndTypingStaysLimited) {
  auto box = make<TextBox>(desc(K::TextBox, "txt_x", {10, 10, 200, 29}));
  auto* edit = widget<QLineEdit>(*box);
  // The limit of 5 holds only for typing; setText below keeps all ten characters.
  box->setMaxLength(5);
  show();

  box->setText("0123456789");
  EXPECT_EQ(box->text(), "0123456789");
  edit->setFocus();
  // end(false) moves the cursor to the end without selecting, so a typed character cannot replace
  // selected text.
  edit->end(false);
  QTest::keyClicks(edit, "x");
  EXPECT_EQ(box->text(), "0123456789") << "a text over the limit takes no more typing";

  box->setText("");
  // Starting from empty, typing seven letters keeps only the first five.
  QTest::keyClicks(edit, "abcdefg");
  EXPECT_EQ(box->text(), "abcde");
  EXPECT_EQ(box->maxLength(), 5);

  // \xE9 is one byte, and the widget must show it as U+00E9, the Latin-1 character with the same
  // code.
  box->setText("caf\xE9");
  EXPECT_EQ(edit->text(), QStringLiteral("caf\u00E9")) << "texts are Latin-1 bytes";
  EXPECT_EQ(box->text(), "caf\xE9");
}

TEST_F(ControlsTest, ControlCharactersShowAsGlyphsAndReadBackAsBytes) {
  auto s = desc(K::TextBox, "txt_x", {10, 10, 200, 29});
  s.control_glyphs = true;
  s.max_length = 4;
  auto box = make<TextBox>(s);
  auto* edit = widget<QLineEdit>(*box);
  show();

  // The split keeps \x07 from running into 'B', which is a hex digit, so the text is four bytes:
  // A, 0x07, B, 0x08.
  box->setText(
      "A\x07"
      "B\x08");
  // Each control byte shows as one glyph, here 0x07 as U+25A1 and 0x08 as U+21B5, while text()
  // still returns the raw bytes.
  EXPECT_EQ(edit->text(), QStringLiteral("A\u25A1B\u21B5"));
  EXPECT_EQ(box->text(),
            "A\x07"
            "B\x08");

  // Three characters against a limit of 4: typing "xy" adds only "x", because each glyph counts as
  // one character.
  box->setText("A\x07\x08");
  edit->setFocus();
  edit->end(false);
  QTest::keyClicks(edit, "xy");
  EXPECT_EQ(box->text(), "A\x07\x08x") << "a glyph counts as one character";
}

TEST_F(ControlsTest, MultiLineTextReadsBackAsSetUntilTheUserEditsIt) {
  auto log = make<TextBox>(desc(K::MultiLineText, "txt_log", {10, 10, 300, 100}));
  auto* edit = widget<QPlainTextEdit>(*log);
  show();
  log->setText("WP_Aspect[Full]$\r\nWP_Mode[?]$\r");
  EXPECT_EQ(log->text(), "WP_Aspect[Full]$\r\nWP_Mode[?]$\r");
  // The text holds one CR LF and one trailing lone CR, which makes two breaks and so three blocks.
  EXPECT_EQ(edit->document()->blockCount(), 3) << "CR LF is one line break, a lone CR too";
  log->setText("a\r\nb");
  edit->setFocus();
  edit->moveCursor(QTextCursor::End);
  QTest::keyClicks(edit, "c");
  // After the user types, the text is read from the widget's own content, and each line break
  // comes back as CR LF.
  EXPECT_EQ(log->text(), "a\r\nbc") << "edited text has CR LF line ends";
}

TEST_F(ControlsTest, StartingARunningTimerKeepsItsPhase) {
  auto s = desc(K::Timer, "tim_x", {});
  s.interval = 100;
  auto timer = make<Timer>(s);
  int ticks = 0;
  timer->onTick([&] { ++ticks; });
  EXPECT_FALSE(timer->running());

  // Starting again every 30 ms: a timer that restarted its interval would never tick.
  timer->start();
  // QtEventPump lets Qt's timers fire while the test waits in 30 ms steps.
  QtEventPump pump;
  // With a 100 ms interval and a restart every 30 ms, a tick within 20 rounds (600 ms) happens
  // only if start leaves a running timer's phase alone.
  for (int i = 0; i < 20 && ticks == 0; ++i) {
    pump.waitFor(30);
    timer->start();
  }
  EXPECT_GT(ticks, 0);
  EXPECT_TRUE(timer->running());

  timer->stop();
  EXPECT_FALSE(timer->running());
  // stop also clears enabled, and setEnabled(true) below starts the timer again.
  EXPECT_FALSE(timer->enabled());
  timer->setEnabled(true);
  EXPECT_TRUE(timer->running());
  timer->stop();
}

TEST_F(ControlsTest, StatusLabelCarriesItsTextInItsAccessibleName) {
  auto s = desc(K::Label, "lab_fw", {10, 10, 59, 21});
  s.status = StatusKind::Value;
  s.accessible_name = "TX firmware version";
  auto label = make<Label>(s);
  label->setText("1.02");
  // A Value status label joins its accessible name and its text with ": ", while text() still
  // returns only the value.
  EXPECT_EQ(widget(*label)->accessibleName(), QStringLiteral("TX firmware version: 1.02"));
  EXPECT_EQ(label->text(), "1.02");
}

}  // namespace
}  // namespace qx
