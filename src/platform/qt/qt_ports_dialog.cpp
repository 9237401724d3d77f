#include "platform/qt/qt_ports_dialog.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>

#include "receiver/firmware_probe.h"

namespace qx {

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }

// The accessible face of a row's field. Qt's own one names a combo box on Linux by its text, so a
// field would be called "/dev/ttyUSB0" and lose its COM name once it holds a choice; here its
// name stays its own (COM1 ... COM9) and the text is its value.
class PortFieldAccessible : public QAccessibleWidget {
 public:
  explicit PortFieldAccessible(QComboBox* field)
      : QAccessibleWidget(field, QAccessible::ComboBox) {}
  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Value) return static_cast<QComboBox*>(widget())->currentText();
    return QAccessibleWidget::text(t);
  }
};

const char* const kPortField = "qxPortField";

QAccessibleInterface* portFieldFactory(const QString& class_name, QObject* object) {
  if (class_name == QLatin1String("QComboBox") && object && object->property(kPortField).toBool())
    return new PortFieldAccessible(static_cast<QComboBox*>(object));
  return nullptr;
}

// A changed result or problem told to screen readers as the label's new name.
void announce(QLabel* label) {
  QAccessibleEvent event(label, QAccessible::NameChanged);
  QAccessible::updateAccessibility(&event);
}

}  // namespace

QtPortsDialog::QtPortsDialog(Env env, QWidget* parent)
    : QDialog(parent), env_(std::move(env)), ports_(env_.files, env_.user_dir, env_.program_dir) {
  // Once per run, before the first field exists.
  static const bool factory_installed = [] {
    QAccessible::installFactory(portFieldFactory);
    return true;
  }();
  (void)factory_installed;
  setObjectName(QStringLiteral("dlg_ports"));
  setWindowTitle(QStringLiteral("Ports"));
  setAccessibleName(QStringLiteral("Ports"));
  setAccessibleDescription(
      QStringLiteral("What COM1 to COM9 lead to. OK stores the choices, Cancel leaves them."));
  setModal(true);
  auto* outer = new QVBoxLayout(this);
  auto* intro = new QLabel(
      q("Choose or type what each COM port leads to: a serial device, or a serial server's\n"
        "address (tcp://HOST:PORT, rfc2217://HOST:PORT). An empty field removes your "
        "assignment.\nStored as links in " +
        env_.user_dir + "."),
      this);
  outer->addWidget(intro);
  // The rows scroll when the screen is too small for them; the intro, the problem line and the
  // buttons stay in view.
  table_ = new QWidget;
  auto* grid = new QGridLayout(table_);
  grid->setContentsMargins(0, 0, 0, 0);
  const char* heads[] = {"Port", "Leads to", "Now", "Your choice", "", "Test result"};
  for (int c = 0; c < 6; ++c) {
    auto* h = new QLabel(QString::fromLatin1(heads[c]), this);
    QFont f = h->font();
    f.setBold(true);
    h->setFont(f);
    grid->addWidget(h, 0, c);
  }
  for (int n = 1; n <= kComPortCount; ++n) {
    const QString com = QStringLiteral("COM%1").arg(n);
    Row r;
    r.name = new QLabel(com, this);
    r.leads = new QLabel(this);
    r.leads->setTextInteractionFlags(Qt::TextSelectableByMouse);
    r.status = new QLabel(this);
    r.choice = new QComboBox(this);
    r.choice->setProperty(kPortField, true);
    r.choice->setEditable(true);
    r.choice->setInsertPolicy(QComboBox::NoInsert);
    r.choice->setMinimumContentsLength(30);
    r.choice->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    r.choice->setObjectName(com);
    r.choice->setAccessibleName(com);
    r.choice->lineEdit()->setAccessibleName(com);
    r.name->setBuddy(r.choice);
    r.test = new QPushButton(QStringLiteral("Test"), this);
    r.test->setObjectName(QStringLiteral("test_") + com);
    r.test->setAccessibleName(QStringLiteral("Test ") + com);
    r.test->setAccessibleDescription(
        QStringLiteral("Asks the receiver on this port for its firmware; sends queries only."));
    r.result = new QLabel(this);
    r.result->setObjectName(QStringLiteral("result_") + com);
    r.result->setAccessibleName(com + QStringLiteral(" test result"));
    r.result->setWordWrap(true);
    r.result->setMinimumWidth(200);
    grid->addWidget(r.name, n, 0);
    grid->addWidget(r.leads, n, 1);
    grid->addWidget(r.status, n, 2);
    grid->addWidget(r.choice, n, 3);
    grid->addWidget(r.test, n, 4);
    grid->addWidget(r.result, n, 5);
    const int index = n - 1;
    connect(r.test, &QPushButton::clicked, this, [this, index] { test(index); });
    rows_.push_back(r);
  }
  scroll_ = new QScrollArea(this);
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setWidgetResizable(true);
  scroll_->setWidget(table_);
  outer->addWidget(scroll_, 1);
  message_ = new QLabel(this);
  message_->setObjectName(QStringLiteral("lab_ports_message"));
  message_->setWordWrap(true);
  message_->setStyleSheet(QStringLiteral("color: rgb(192, 0, 0); font-weight: bold"));
  message_->setAccessibleName(QStringLiteral("Problem"));
  message_->hide();
  outer->addWidget(message_);
  buttons_ = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons_->button(QDialogButtonBox::Ok)->setAccessibleName(QStringLiteral("OK"));
  buttons_->button(QDialogButtonBox::Cancel)->setAccessibleName(QStringLiteral("Cancel"));
  connect(buttons_, &QDialogButtonBox::accepted, this, [this] { accept(); });
  connect(buttons_, &QDialogButtonBox::rejected, this, &QDialog::reject);
  outer->addWidget(buttons_);
}

void QtPortsDialog::refresh() {
  rows_now_ = ports_.rows();
  choices_ = ComPorts::Choices(DetectSerialDevices(env_.files), rows_now_);
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    const ComRow& now = rows_now_[i];
    Row& r = rows_[i];
    r.leads->setText(q(now.target + "\n" + now.sourceText()));
    r.status->setText(q(now.statusText()));
    r.choice->clear();
    for (const ComChoice& c : choices_) r.choice->addItem(q(c.text));
    // The per-user choice as it is stored; an entry's own text where one stands for it.
    std::string shown = now.user_choice;
    for (const ComChoice& c : choices_)
      if (c.value == now.user_choice) shown = c.text;
    r.choice->setCurrentIndex(-1);
    r.choice->setEditText(q(shown));
    const QString summary = q(now.summary());
    r.choice->setAccessibleDescription(summary);
    r.choice->lineEdit()->setAccessibleDescription(summary);
    r.choice->setToolTip(summary);
    r.result->clear();
  }
  message_->hide();
}

void QtPortsDialog::fitScreen() {
  // As large as the rows want, but no larger than the screen less room for the window frame:
  // beyond that the rows scroll, and a scroll bar's room is added to the other side.
  const QScreen* screen = parentWidget() ? parentWidget()->screen() : this->screen();
  const QSize room = screen->availableGeometry().size() - QSize(40, 60);
  const QSize rows = table_->sizeHint();
  const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, scroll_);
  const QMargins m = layout()->contentsMargins();
  scroll_->setMinimumSize(0, 0);
  const int max_w = room.width() - m.left() - m.right();
  const int max_h = room.height() - (sizeHint().height() - scroll_->sizeHint().height());
  int w = std::min(rows.width(), max_w);
  int h = std::min(rows.height() + (w < rows.width() ? bar : 0), max_h);
  if (h < rows.height()) w = std::min(w + bar, max_w);
  scroll_->setMinimumSize(std::max(w, 0), std::max(h, 0));
  resize(sizeHint().boundedTo(room));
}

bool QtPortsDialog::run() {
  refresh();
  fitScreen();
  rows_.front().choice->setFocus();
  return exec() == QDialog::Accepted;
}

void QtPortsDialog::setBusy(bool busy) {
  for (Row& r : rows_) r.test->setEnabled(!busy);
  buttons_->setEnabled(!busy);
}

void QtPortsDialog::test(int index) {
  Row& r = rows_[static_cast<std::size_t>(index)];
  std::string target = ComPorts::ValueOf(r.choice->currentText().toStdString(), choices_);
  // Nothing chosen here: what the port leads to now.
  if (target.empty()) {
    const ComRow& now = rows_now_[static_cast<std::size_t>(index)];
    target = now.link.empty() ? now.target : now.link;
  } else if (const auto problem = ComPorts::Problem(target)) {
    showResult(r, q(*problem));
    return;
  }
  // Two readers on one device would share the receiver's answers: the window's link keeps its
  // port to itself.
  if (const std::string open = env_.window_port ? env_.window_port() : std::string();
      !open.empty()) {
    const auto real = [this](const std::string& p) { return env_.files.realPath(p).value_or(p); };
    if (real(open) == real(target)) {
      showResult(r,
                 QStringLiteral("Not tested: this window's link has it open; Disconnect first."));
      return;
    }
  }
  r.result->setText(QStringLiteral("Testing..."));
  setBusy(true);
  std::unique_ptr<SerialPort> port = env_.make_port();
  const ProbeOutcome outcome = ProbeFirmware(*port, env_.clock, env_.pump, target);
  port.reset();
  setBusy(false);
  r.test->setFocus();
  showResult(r, q(outcome.text()));
}

void QtPortsDialog::showResult(Row& r, const QString& text) {
  r.result->setText(text);
  // In view, also where the rows scroll sideways on a small screen.
  scroll_->ensureWidgetVisible(r.result);
  announce(r.result);
}

void QtPortsDialog::accept() {
  std::map<int, std::string> wanted;
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    const std::string value =
        ComPorts::ValueOf(rows_[i].choice->currentText().toStdString(), choices_);
    if (const auto problem = ComPorts::Problem(value)) {
      message_->setText(QStringLiteral("COM%1: ").arg(i + 1) + q(*problem));
      message_->show();
      announce(message_);
      rows_[i].choice->setFocus();
      return;
    }
    wanted[static_cast<int>(i) + 1] = value;
  }
  const ComPorts::WriteResult written = ports_.write(wanted);
  if (!written.ok) {
    message_->setText(q("Nothing was stored: " + written.error));
    message_->show();
    announce(message_);
    return;
  }
  QDialog::accept();
}

}  // namespace qx
