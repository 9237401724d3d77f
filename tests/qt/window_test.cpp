// The window and the form built from the layout table.

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <vector>

#include "platform/form.h"
#include "qt_test_support.h"
#include "shell/layout_table.h"

namespace qx {
namespace {

using test::desc;
using K = ControlKind;

class WindowTest : public ::testing::Test, public test::ToolkitFixture {};

struct Key {
  int code, shift;
  friend bool operator==(const Key&, const Key&) = default;
};

TEST_F(WindowTest, KeyPreviewSeesEveryKeyOnceAndPassesItOn) {
  auto box = make<TextBox>(desc(K::TextBox, "txt_x", {10, 10, 200, 29}));
  auto button = make<Button>(desc(K::Button, "cmd_x", {10, 50, 80, 25}, "Go"));
  std::vector<Key> keys;
  window().onKeyDown([&](int code, int shift) { keys.push_back({code, shift}); });
  show();
  auto* edit = widget<QLineEdit>(*box);
  edit->setFocus();

  // Modifier keys are key presses of their own, as on a real keyboard.
  QTest::keyClick(edit, Qt::Key_J, Qt::ShiftModifier);
  QTest::keyClick(edit, Qt::Key_K);
  QTest::keyClick(edit, Qt::Key_L, Qt::ControlModifier | Qt::AltModifier);
  EXPECT_EQ(keys, (std::vector<Key>{{16, 1}, {74, 1}, {75, 0}, {17, 2}, {18, 6}, {76, 6}}));
  EXPECT_NE(box->text().find('k'), std::string::npos) << "the focused control still gets keys";

  // A button ignores letters; Qt then offers the key to its parents, still one key press.
  keys.clear();
  QTest::keyClick(widget(*button), Qt::Key_K);
  EXPECT_EQ(keys, (std::vector<Key>{{75, 0}}));
}

// A list or button disabled while its work runs keeps the keyboard focus; meanwhile no key
// reaches another control, and enabled again it takes keys at once.
TEST_F(WindowTest, AControlDisabledForItsWorkKeepsTheFocus) {
  auto list = make<ComboBox>(desc(K::ComboBox, "cbo_a", {10, 10, 100, 24}));
  auto button = make<Button>(desc(K::Button, "cmd_x", {10, 40, 80, 25}, "Go"));
  auto other = make<ComboBox>(desc(K::ComboBox, "cbo_b", {10, 70, 100, 24}));
  for (ComboBox* l : {list.get(), other.get()}) {
    for (const char* e : {"On", "Off", "Auto"}) l->addItem(e);
    l->setSelectedIndex(0);
  }
  int other_events = 0;
  other->onSelect([&] { ++other_events; });
  show();
  QApplication::setActiveWindow(&window());
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window()));

  for (Control* c : std::initializer_list<Control*>{list.get(), button.get()}) {
    QWidget* w = widget(*c);
    SCOPED_TRACE(w->objectName().toStdString());
    w->setFocus(Qt::TabFocusReason);
    c->setEnabled(false);
    EXPECT_EQ(QApplication::focusWidget(), w);
    for (Qt::Key k : {Qt::Key_Tab, Qt::Key_Backtab, Qt::Key_Down, Qt::Key_Space})
      QTest::keyClick(QApplication::focusWidget(), k);
    EXPECT_EQ(QApplication::focusWidget(), w);
    EXPECT_EQ(list->selectedIndex(), 0);
    EXPECT_EQ(other->selectedIndex(), 0);
    EXPECT_EQ(other_events, 0);

    c->setEnabled(true);
    EXPECT_EQ(QApplication::focusWidget(), w);
    QTest::keyClick(w, Qt::Key_Tab);
    EXPECT_NE(QApplication::focusWidget(), w) << "Tab moves on again";
  }
  // A message box while the control is disabled takes the focus; closed, the window gets none
  // back for a disabled control. Enabled again, the control has it.
  QWidget* w = widget(*list);
  w->setFocus(Qt::TabFocusReason);
  list->setEnabled(false);
  QDialog box(&window());
  box.show();
  QApplication::setActiveWindow(&box);
  box.close();
  QApplication::setActiveWindow(&window());
  list->setEnabled(true);
  EXPECT_EQ(QApplication::focusWidget(), w);

  // A disabled control that is hidden lets the focus go.
  widget(*button)->setFocus(Qt::TabFocusReason);
  button->setEnabled(false);
  button->setVisible(false);
  EXPECT_NE(QApplication::focusWidget(), widget(*button));
}

TEST_F(WindowTest, CloseRunsTheHandlerOnceAndIsNeverCancelled) {
  show();
  int runs = 0;
  window().onClose([&] {
    ++runs;
    window().close();  // a second request while the first is handled
  });
  EXPECT_TRUE(window().close());
  EXPECT_EQ(runs, 1);
  EXPECT_FALSE(window().isVisible());
}

TEST_F(WindowTest, WindowHasAFixedSizeAndNoMaximiseBox) {
  EXPECT_EQ(window().minimumSize(), QSize(528, 466));
  EXPECT_EQ(window().maximumSize(), QSize(528, 466));
  const Qt::WindowFlags f = window().windowFlags();
  EXPECT_FALSE(f.testFlag(Qt::WindowMaximizeButtonHint));
  EXPECT_TRUE(f.testFlag(Qt::WindowMinimizeButtonHint));
  EXPECT_TRUE(f.testFlag(Qt::WindowCloseButtonHint));
  EXPECT_FALSE(window().windowIcon().isNull());
  window().setCaption("QX-ZENK-RX v2.2.8 - C:\\proj\\a.ini");
  EXPECT_EQ(window().windowTitle(), QStringLiteral("QX-ZENK-RX v2.2.8 - C:\\proj\\a.ini"));
  // A profile path in the file name encoding shows decoded and reads back byte for byte.
  const std::string utf8 = "QX-ZENK-RX v2.2.8 /home/j\xc3\xb6rg/a.ini";
  window().setCaption(utf8);
  EXPECT_EQ(window().windowTitle(), QString::fromUtf8("QX-ZENK-RX v2.2.8 /home/j\u00f6rg/a.ini"));
  EXPECT_EQ(window().caption(), utf8);
}

// Every control of the table exists under its key, in its container, at its place, with its
// initial state; lists and buttons are never covered by another control.
TEST(FormTest, WindowFromTheLayoutTable) {
  QtToolkit toolkit(QX_DATA_DIR);
  const LayoutTable& table = MainLayout();
  Form form(toolkit, table, QX_DATA_DIR);
  QtWindow& window = *toolkit.window();
  EXPECT_EQ(window.size(), QSize(table.window.client_width, table.window.client_height));

  // The pages, hidden when the window is built, and the group below the client area have no
  // widgets until they are needed; a screen reader needs them all.
  auto widget = [&form](const ControlSpec& s) {
    return dynamic_cast<QtWidgetControl&>(form.control(s.key())).widget();
  };
  for (const auto& s : table.controls) {
    if (!s.parent.empty() || s.kind == K::Timer) continue;
    const bool page = s.kind == K::Frame || s.kind == K::PictureBox;
    SCOPED_TRACE(s.key());
    EXPECT_EQ(widget(s) == nullptr, (page && !s.visible) || s.rect.top >= 466);
  }
  QAccessible::setActive(true);
  // Built late, each keeps its place in the stacking order of the table.
  QStringList order;
  for (const auto& s : table.controls)
    if (s.parent.empty() && s.kind != K::Timer) order << QString::fromStdString(s.key());
  QStringList stacked;
  for (QObject* child : window.children())
    if (auto* w = qobject_cast<QWidget*>(child); w && order.contains(w->objectName()))
      stacked << w->objectName();
  EXPECT_EQ(stacked, order);

  for (const auto& s : table.controls) {
    SCOPED_TRACE(s.key());
    const QString key = QString::fromStdString(s.key());
    if (s.kind == K::Timer) {
      const auto timers = window.findChildren<QTimer*>(key);
      ASSERT_EQ(timers.size(), 1);
      EXPECT_EQ(timers[0]->interval(), s.interval);
      EXPECT_FALSE(timers[0]->isActive());
      continue;
    }
    const auto found = window.findChildren<QWidget*>(key);
    ASSERT_EQ(found.size(), 1) << "one widget per key";
    QWidget* w = found[0];
    EXPECT_EQ(w, dynamic_cast<QtWidgetControl&>(form.control(s.key())).widget());
    EXPECT_EQ(w->geometry(), QRect(s.rect.left, s.rect.top, s.rect.width, s.rect.height));
    EXPECT_EQ(w->parentWidget()->objectName(),
              s.parent.empty() ? QStringLiteral("frm_main") : QString::fromStdString(s.parent));
    EXPECT_EQ(form.control(s.key()).visible(), s.visible);
    EXPECT_EQ(form.control(s.key()).enabled(), s.enabled);
    if (!s.accessible_name.empty()) {
      EXPECT_EQ(w->accessibleName(), QString::fromStdString(s.accessible_name));
    }
  }

  // Show every page at once; no list or button may lie under another control.
  for (const char* page : {"fra_proj", "fra_proj_ctrl", "fra_wp_ctrl", "fra_picture", "pic_panel"})
    form.container(page).setVisible(true);
  window.show();
  QCoreApplication::processEvents();
  for (const auto& s : table.controls) {
    if ((s.kind != K::ComboBox && s.kind != K::Button) || !s.visible) continue;
    SCOPED_TRACE(s.key());
    QWidget* w = dynamic_cast<QtWidgetControl&>(form.control(s.key())).widget();
    if (w->mapTo(&window, w->rect().bottomRight()).y() >= window.height()) continue;  // log group
    QWidget* hit = w->parentWidget()->childAt(w->geometry().center());
    EXPECT_TRUE(hit == w || w->isAncestorOf(hit))
        << "covered by " << (hit ? hit->objectName().toStdString() : "nothing");
  }
  QAccessible::setActive(false);
}

// The controls of a page not shown yet keep what they are given and raise their events as built
// ones do; when the page is first shown their widgets take that state and the handlers, and
// nothing is raised by the building.
TEST(FormTest, APageKeepsWhatItsControlsWereGivenUntilItIsFirstShown) {
  QtToolkit toolkit(QX_DATA_DIR);
  Form form(toolkit, MainLayout(), QX_DATA_DIR);
  auto widget = [&form](const char* key) {
    return dynamic_cast<QtWidgetControl&>(form.control(key)).widget();
  };
  ComboBox& list = form.combo("cbo_aspect");
  int chosen = 0;
  list.onSelect([&chosen] { ++chosen; });
  for (const char* entry : {"a", "b", "c"}) list.addItem(entry);
  list.setSelectedIndex(1);
  list.setSelectedIndex(1);  // the entry already selected is chosen again
  list.setSelectedIndex(3);  // no such entry
  EXPECT_EQ(chosen, 2);
  form.label("lab_fw_ver_tx").setText("1.02");
  form.button("cmd_vga_auto").setEnabled(false);
  int asked = 0;
  form.button("cmd_info").onClick([&asked] { ++asked; });
  int text_format = 0;
  form.option("opt_cmd_fmt_0").onClick([&text_format] { ++text_format; });
  form.option("opt_cmd_fmt_0").setChecked(true);
  form.option("opt_cmd_fmt_1").setChecked(true);
  EXPECT_FALSE(form.option("opt_cmd_fmt_0").checked());
  EXPECT_EQ(text_format, 1);
  form.text("txt_proj_disp_on_text").setText(std::string("PWR ON\r", 7));
  EXPECT_EQ(widget("cbo_aspect"), nullptr);
  EXPECT_EQ(widget("opt_cmd_fmt_1"), nullptr);

  form.container("fra_wp_ctrl").setVisible(true);
  form.container("fra_proj").setVisible(true);
  EXPECT_EQ(chosen, 2);
  EXPECT_EQ(text_format, 1);
  auto* combo = qobject_cast<QComboBox*>(widget("cbo_aspect"));
  ASSERT_TRUE(combo);
  EXPECT_EQ(combo->count(), 3);
  EXPECT_EQ(combo->currentText(), QStringLiteral("b"));
  EXPECT_EQ(qobject_cast<QLabel*>(widget("lab_fw_ver_tx"))->text(), QStringLiteral("1.02"));
  EXPECT_FALSE(widget("cmd_vga_auto")->isEnabled());
  EXPECT_TRUE(qobject_cast<QRadioButton*>(widget("opt_cmd_fmt_1"))->isChecked());
  EXPECT_FALSE(qobject_cast<QRadioButton*>(widget("opt_cmd_fmt_0"))->isChecked());
  EXPECT_EQ(form.text("txt_proj_disp_on_text").text(), std::string("PWR ON\r", 7));

  // The handlers went with the state.
  qobject_cast<QPushButton*>(widget("cmd_info"))->click();
  EXPECT_EQ(asked, 1);
  list.setSelectedIndex(2);
  EXPECT_EQ(chosen, 3);
  EXPECT_EQ(combo->currentIndex(), 2);
}

}  // namespace
}  // namespace qx
