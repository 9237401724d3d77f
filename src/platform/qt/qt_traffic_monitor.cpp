/*
 * Shows the lines of a TrafficLog in a table that can be filtered, searched, paused, copied, saved
 * and recorded to a file. TrafficModel turns log lines into cached rows and keeps the number of
 * the newest line it holds, so each refresh drops rows the log no longer keeps and appends only
 * newer lines. TrafficFilter sits between the model and the view and hides unticked directions, so
 * copy, save and find work on source rows mapped through it. TrafficMonitorWindow refreshes from a
 * 50 ms single-shot timer that the log's change handler starts, and only while the window is
 * visible. QtTrafficMonitor creates the window on the first open(), owns the recorder and its
 * file, and reports recording failures later from the event loop. Copy and save call refresh
 * first; while paused that only updates the count, so they take the rows the paused list holds.
 */
#include "platform/qt/qt_traffic_monitor.h"

#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateTime>
#include <QFile>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>
#include <QSortFilterProxyModel>
#include <QSplitter>
#include <QTableView>
#include <QTimeZone>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

namespace qx {

namespace {

// New lines are shown in batches: a flood of replies redraws the list a few times a second, not
// once a line.
constexpr int kRefreshMs = 50;

// Each byte becomes the Latin-1 character of the same value, so any byte maps to exactly one
// character and nothing is lost to text decoding.
QString latin(const std::string& s) { return QString::fromLatin1(s.data(), qsizetype(s.size())); }

// Events stand out from traffic: amber rows in italics.
const QColor kEventBack(0xFF, 0xF1, 0xC8);
const QColor kEventFore(0x5A, 0x3A, 0x00);

// Hex digits of a search, blanks removed, upper case; empty when it is no whole bytes of hex.
QString hexNeedle(const QString& s) {
  QString out;
  for (QChar c : s) {
    if (c.isSpace()) continue;
    // A single character that is neither blank nor hex makes the whole search non-hex, so the
    // result is empty.
    if (!c.isDigit() && !QStringLiteral("abcdefABCDEF").contains(c)) return {};
    out += c.toUpper();
  }
  // An odd count of digits is not whole bytes: "5d 2" gives "5D2", three digits, so the result is
  // empty, while "5d 24" gives "5D24".
  return out.size() % 2 == 0 ? out : QString();
}

}  // namespace

// ---- model

TrafficModel::TrafficModel(TrafficLog& log, QObject* parent)
    : QAbstractTableModel(parent), log_(log) {}

// The table is flat: only the invalid root index has rows, and no row has children.
int TrafficModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int TrafficModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : kColumns;
}

QVariant TrafficModel::data(const QModelIndex& index, int role) const {
  // A view may ask for a row that refresh has just removed; anything outside the cached rows gets
  // an empty value.
  if (!index.isValid() || index.row() < 0 || index.row() >= static_cast<int>(rows_.size()))
    return {};
  const Row& r = rows_[static_cast<std::size_t>(index.row())];
  const bool event = r.line.direction == TrafficDirection::Event;
  switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
      switch (index.column()) {
        case kTime:
          return r.time;
        case kSince:
          return r.since;
        case kDirection:
          return r.direction;
        case kText:
          return r.text;
        case kHex:
          return r.hex;
        default:
          return {};
      }
    case Qt::AccessibleTextRole:
      // A screen reader hears an event as one, not as a line of traffic.
      if (event && index.column() == kText) return QStringLiteral("Event: ") + r.text;
      if (index.column() == kHex && r.hex.isEmpty()) return QStringLiteral("no bytes");
      // Any other column and any non-event row reads out its display text, through one recursive
      // call.
      return data(index, Qt::DisplayRole);
    case Qt::FontRole: {
      // Text and hex use the system fixed-width font so that bytes line up from row to row; event
      // rows add italics, and bold in the direction column only.
      QFont f = index.column() == kText || index.column() == kHex
                    ? QFontDatabase::systemFont(QFontDatabase::FixedFont)
                    : QFont();
      if (event) {
        f.setItalic(true);
        f.setBold(index.column() == kDirection);
      }
      return f;
    }
    case Qt::BackgroundRole:
      return event ? QVariant(kEventBack) : QVariant();
    case Qt::ForegroundRole:
      return event ? QVariant(kEventFore) : QVariant();
    // The direction as a plain int, so that TrafficFilter can read it without the display text.
    case kDirectionRole:
      return static_cast<int>(r.line.direction);
    default:
      return {};
  }
}

QVariant TrafficModel::headerData(int section, Qt::Orientation o, int role) const {
  if (o != Qt::Horizontal || role != Qt::DisplayRole) return {};
  static const char* const kTitles[kColumns] = {"Time", "Since previous", "Direction", "Text",
                                                "Hex"};
  // A section outside the titles gives an empty value and is never used as an index.
  return section >= 0 && section < kColumns ? QString::fromLatin1(kTitles[section]) : QVariant();
}

std::uint64_t TrafficModel::waiting() const {
  const auto& lines = log_.lines();
  if (lines.empty() || lines.back().number <= last_) return 0;
  return std::min<std::uint64_t>(lines.back().number - last_, lines.size());
}

void TrafficModel::refresh() {
  const auto& lines = log_.lines();
  // Rows whose lines the log no longer keeps go first.
  const std::uint64_t first = lines.empty() ? last_ + 1 : lines.front().number;
  std::size_t drop = 0;
  while (drop < rows_.size() && rows_[drop].line.number < first) ++drop;
  if (drop > 0) {
    beginRemoveRows({}, 0, static_cast<int>(drop) - 1);
    rows_.erase(rows_.begin(), rows_.begin() + static_cast<std::ptrdiff_t>(drop));
    endRemoveRows();
  }
  const std::uint64_t fresh = waiting();
  if (fresh == 0) return;
  const std::size_t start = lines.size() - static_cast<std::size_t>(fresh);
  const int at = static_cast<int>(rows_.size());
  // The begin and end calls bracket the change so that the filter and the view map their rows
  // again.
  beginInsertRows({}, at, at + static_cast<int>(fresh) - 1);
  for (std::size_t i = start; i < lines.size(); ++i) {
    const TrafficLine& l = lines[i];
    rows_.push_back(Row{l, latin(TimeOfDayText(l.time_ms)), latin(SinceText(l.since_ms)),
                        latin(DirectionText(l.direction)), latin(RowText(l)),
                        latin(HexText(l.bytes))});
  }
  // Set before endInsertRows, so that anything reacting to the insert already sees waiting() as 0.
  last_ = lines.back().number;
  endInsertRows();
}

// ---- filter

// Rows of the directions ticked.
class TrafficFilter : public QSortFilterProxyModel {
 public:
  using QSortFilterProxyModel::QSortFilterProxyModel;
  void setShown(TrafficDirection d, bool shown) {
    shown_[static_cast<int>(d)] = shown;
    // Runs filterAcceptsRow again over every source row, without a full model reset.
    invalidateRowsFilter();
  }

 protected:
  bool filterAcceptsRow(int row, const QModelIndex& parent) const override {
    // The direction is read through kDirectionRole on column 0, the same for every column of the
    // row.
    const int d = sourceModel()->index(row, 0, parent).data(TrafficModel::kDirectionRole).toInt();
    // A direction value outside 0 to 2 is hidden rather than used as an index.
    return d >= 0 && d < 3 && shown_[d];
  }

 private:
  bool shown_[3] = {true, true, true};
};

// ---- window

// The list: Ctrl+C copies whole rows (the view's own copy would take the current cell alone).
class TrafficView : public QTableView {
 public:
  TrafficView(QWidget* parent, std::function<void()> copy)
      : QTableView(parent), copy_(std::move(copy)) {}

 protected:
  void keyPressEvent(QKeyEvent* e) override {
    // Only the platform's copy keys are taken here; every other key keeps the table's own
    // handling.
    if (e->matches(QKeySequence::Copy)) {
      copy_();
      e->accept();
      return;
    }
    QTableView::keyPressEvent(e);
  }

 private:
  std::function<void()> copy_;
};

// The find box: Enter finds the next row, Shift+Enter the previous one.
class FindEdit : public QLineEdit {
 public:
  FindEdit(QWidget* parent, std::function<void(bool)> find)
      : QLineEdit(parent), find_(std::move(find)) {}

 protected:
  void keyPressEvent(QKeyEvent* e) override {
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
      // Without Shift the search goes forward, with Shift it goes back.
      find_(!(e->modifiers() & Qt::ShiftModifier));
      e->accept();
      return;
    }
    QLineEdit::keyPressEvent(e);
  }

 private:
  std::function<void(bool)> find_;
};

class TrafficMonitorWindow : public QWidget {
 public:
  // The model and the filter are children of the window, so Qt deletes them with it.
  TrafficMonitorWindow(QtTrafficMonitor& monitor, TrafficLog& log, QWidget* owner)
      : QWidget(owner, Qt::Window),
        monitor_(monitor),
        log_(log),
        model_(new TrafficModel(log, this)),
        filter_(new TrafficFilter(this)) {
    setObjectName(QStringLiteral("traffic_monitor"));
    setWindowTitle(QStringLiteral("Traffic Monitor"));
    setAccessibleName(QStringLiteral("Traffic monitor"));
    resize(1000, 520);
    filter_->setSourceModel(model_);

    // Find bar.
    auto* find_label = new QLabel(QStringLiteral("&Find:"), this);
    find_ = new FindEdit(this, [this](bool forward) { find(forward); });
    find_->setObjectName(QStringLiteral("traffic_find"));
    find_->setAccessibleName(QStringLiteral("Find"));
    find_->setAccessibleDescription(
        QStringLiteral("Text or hex bytes to find; Enter finds the next row, Shift+Enter the "
                       "previous one; Ctrl+F comes back here"));
    // The buddy lets the label's Alt+F mnemonic move the focus to the find box.
    find_label->setBuddy(find_);
    find_mode_ = new QComboBox(this);
    find_mode_->setObjectName(QStringLiteral("traffic_find_mode"));
    find_mode_->setAccessibleName(QStringLiteral("Find in"));
    find_mode_->addItems({QStringLiteral("Text"), QStringLiteral("Hex")});
    auto* prev = button(QStringLiteral("P&revious"), "traffic_find_previous", "Find previous",
                        "Finds the previous row that matches (Shift+F3)");
    auto* next = button(QStringLiteral("&Next"), "traffic_find_next", "Find next",
                        "Finds the next row that matches (F3)");
    find_status_ = new QLabel(this);
    find_status_->setObjectName(QStringLiteral("traffic_find_status"));
    QObject::connect(prev, &QPushButton::clicked, this, [this] { find(false); });
    QObject::connect(next, &QPushButton::clicked, this, [this] { find(true); });
    // Editing the search clears a stale "Not found" or hex hint.
    QObject::connect(find_, &QLineEdit::textEdited, this, [this] { find_status_->clear(); });

    // Filter and pause.
    auto* show_label = new QLabel(QStringLiteral("Show:"), this);
    const std::pair<TrafficDirection, const char*> kinds[] = {
        {TrafficDirection::Sent, "Sent"},
        {TrafficDirection::Received, "Received"},
        {TrafficDirection::Event, "Events"}};
    std::vector<QCheckBox*> shows;
    for (const auto& [d, name] : kinds) {
      auto* box = new QCheckBox(QString::fromLatin1(name), this);
      box->setObjectName(QStringLiteral("traffic_show_") + QString::fromLatin1(name).toLower());
      box->setAccessibleName(QStringLiteral("Show ") + QString::fromLatin1(name).toLower() +
                             QStringLiteral(" rows"));
      box->setChecked(true);
      // The init-capture copies the direction into the handler; after a change of filter the list
      // jumps to its end unless it is paused.
      QObject::connect(box, &QCheckBox::toggled, this, [this, d = d](bool on) {
        filter_->setShown(d, on);
        followEnd();
      });
      shows.push_back(box);
    }
    pause_ = button(QStringLiteral("&Pause"), "traffic_pause", "Pause",
                    "Holds the list still while recording goes on");
    pause_->setCheckable(true);
    pause_status_ = new QLabel(this);
    pause_status_->setObjectName(QStringLiteral("traffic_pause_status"));
    QObject::connect(pause_, &QPushButton::toggled, this, [this](bool on) { setPaused(on); });

    // The list and the detail of its current row.
    view_ = new TrafficView(this, [this] { monitor_.copy(); });
    view_->setObjectName(QStringLiteral("traffic_lines"));
    view_->setAccessibleName(QStringLiteral("Traffic lines"));
    view_->setAccessibleDescription(
        QStringLiteral("Every line sent to the receiver and received from it, and the link's "
                       "events: time, time since the row before, direction, text and hex"));
    view_->setModel(filter_);
    view_->setSelectionBehavior(QAbstractItemView::SelectRows);
    view_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view_->setWordWrap(false);
    view_->verticalHeader()->setVisible(false);
    // Row height is the font height plus 4 pixels, so rows stay compact without wrapping.
    view_->verticalHeader()->setDefaultSectionSize(view_->fontMetrics().height() + 4);
    view_->horizontalHeader()->setStretchLastSection(true);
    view_->setColumnWidth(TrafficModel::kTime, 100);
    view_->setColumnWidth(TrafficModel::kSince, 100);
    view_->setColumnWidth(TrafficModel::kDirection, 80);
    view_->setColumnWidth(TrafficModel::kText, 360);
    detail_ = new QPlainTextEdit(this);
    detail_->setObjectName(QStringLiteral("traffic_detail"));
    detail_->setAccessibleName(QStringLiteral("Row detail"));
    detail_->setAccessibleDescription(
        QStringLiteral("The current row in full: its text and every byte in hex"));
    detail_->setReadOnly(true);
    detail_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    detail_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    // The detail follows the current index, not the selection, so it shows one row even when many
    // are selected.
    QObject::connect(view_->selectionModel(), &QItemSelectionModel::currentChanged, this,
                     [this] { showDetail(); });
    auto* split = new QSplitter(Qt::Vertical, this);
    split->addWidget(view_);
    split->addWidget(detail_);
    // The list gets four parts of the height for each part given to the detail.
    split->setStretchFactor(0, 4);
    split->setStretchFactor(1, 1);

    // Record, clear, copy, save.
    record_ = new QCheckBox(QStringLiteral("Record to &file..."), this);
    record_->setObjectName(QStringLiteral("traffic_record"));
    record_->setAccessibleName(QStringLiteral("Record to file"));
    record_->setAccessibleDescription(
        QStringLiteral("Appends every line to a file of your choice as it happens"));
    record_status_ = new QLabel(this);
    record_status_->setObjectName(QStringLiteral("traffic_record_file"));
    // clicked is used rather than toggled: setChecked in showRecording does not emit clicked, so
    // syncing the box never starts or stops a recording.
    QObject::connect(record_, &QCheckBox::clicked, this, [this](bool on) { record(on); });
    auto* clear = button(QStringLiteral("C&lear"), "traffic_clear", "Clear",
                         "Empties the list and the lines kept in memory");
    auto* copy = button(QStringLiteral("&Copy"), "traffic_copy", "Copy lines",
                        "Copies the selected rows, or every row shown when none is selected");
    auto* save = button(QStringLiteral("&Save..."), "traffic_save", "Save lines",
                        "Saves every row shown to a text file");
    auto* save_csv = button(QStringLiteral("Save C&SV..."), "traffic_save_csv", "Save lines as CSV",
                            "Saves every row shown to a CSV file");
    QObject::connect(clear, &QPushButton::clicked, this, [this] { clearAll(); });
    QObject::connect(copy, &QPushButton::clicked, this, [this] { monitor_.copy(); });
    QObject::connect(save, &QPushButton::clicked, this, [this] { monitor_.save(false); });
    QObject::connect(save_csv, &QPushButton::clicked, this, [this] { monitor_.save(true); });

    // Each shortcut is scoped to this window, so F3, Escape and Ctrl+F do nothing in the owner
    // window.
    shortcut(QKeySequence(Qt::Key_Escape), [this] { close(); });
    shortcut(QKeySequence::Find, [this] {
      find_->setFocus(Qt::ShortcutFocusReason);
      // Selecting the old search lets typing replace it at once.
      find_->selectAll();
    });
    shortcut(QKeySequence::FindNext, [this] { find(true); });
    shortcut(QKeySequence::FindPrevious, [this] { find(false); });

    auto* find_row = new QHBoxLayout;
    find_row->addWidget(find_label);
    find_row->addWidget(find_, 1);
    find_row->addWidget(find_mode_);
    find_row->addWidget(prev);
    find_row->addWidget(next);
    find_row->addWidget(find_status_, 1);
    auto* show_row = new QHBoxLayout;
    show_row->addWidget(show_label);
    for (QCheckBox* b : shows) show_row->addWidget(b);
    show_row->addStretch(1);
    show_row->addWidget(pause_status_);
    show_row->addWidget(pause_);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(record_);
    buttons->addWidget(record_status_, 1);
    buttons->addWidget(clear);
    buttons->addWidget(copy);
    buttons->addWidget(save);
    buttons->addWidget(save_csv);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(find_row);
    layout->addLayout(show_row);
    layout->addWidget(split, 1);
    layout->addLayout(buttons);

    // Reading order: find bar, filter and pause, the list and its detail, the buttons.
    std::vector<QWidget*> order{find_, find_mode_, prev, next};
    order.insert(order.end(), shows.begin(), shows.end());
    for (QWidget* w : {static_cast<QWidget*>(pause_), static_cast<QWidget*>(view_),
                       static_cast<QWidget*>(detail_), static_cast<QWidget*>(record_),
                       static_cast<QWidget*>(clear), static_cast<QWidget*>(copy),
                       static_cast<QWidget*>(save), static_cast<QWidget*>(save_csv)})
      order.push_back(w);
    // Chains the widgets pairwise, so Tab follows the order of the vector.
    for (std::size_t i = 1; i < order.size(); ++i) setTabOrder(order[i - 1], order[i]);

    // While the timer runs, further log changes start nothing, so a flood of lines gives at most
    // one refresh every 50 ms.
    refresh_.setSingleShot(true);
    refresh_.setInterval(kRefreshMs);
    QObject::connect(&refresh_, &QTimer::timeout, this, [this] { refresh(); });
    // Nothing to do while hidden: open() catches up.
    log.onChanged([this] {
      // A hidden window starts no timer; open() calls refresh itself to catch up.
      if (isVisible() && !refresh_.isActive()) refresh_.start();
    });
    showRecording();
  }
  // The log's handler captures this window, so the destructor hands the log an empty handler in
  // its place.
  ~TrafficMonitorWindow() override { log_.onChanged({}); }

  // Shows what the log holds now; the list follows the newest row unless the user has
  // scrolled away from the end. While paused the list holds still and counts what waits.
  void refresh() {
    if (pause_->isChecked()) {
      // While paused the model is left alone and only counts what waits: one new line reads
      // "Paused: 1 new row".
      const std::uint64_t n = model_->waiting();
      pause_status_->setText(QStringLiteral("Paused: %1 new %2")
                                 .arg(n)
                                 .arg(n == 1 ? QStringLiteral("row") : QStringLiteral("rows")));
      return;
    }
    QScrollBar* bar = view_->verticalScrollBar();
    // Measured before the model grows, because inserting raises the maximum while the value stays,
    // and a list at its end would then seem scrolled away.
    const bool at_end = bar->value() >= bar->maximum();
    model_->refresh();
    if (at_end) view_->scrollToBottom();
  }

  // Brings the box and the file name in line with the monitor, also after a failed start or a
  // recording stopped by a write error.
  void showRecording() {
    record_->setChecked(monitor_.recording());
    record_status_->setText(monitor_.recording() ? latin(monitor_.recordPath()) : QString());
  }

  TrafficModel& model() { return *model_; }
  QSortFilterProxyModel& shown() { return *filter_; }
  QTableView& view() { return *view_; }

 protected:
  void closeEvent(QCloseEvent* e) override {
    // A refresh pending at close is dropped, since a hidden window is caught up by open().
    refresh_.stop();
    QWidget::closeEvent(e);
  }

 private:
  QPushButton* button(const QString& caption, const char* name, const char* accessible,
                      const char* description) {
    auto* b = new QPushButton(caption, this);
    b->setObjectName(QString::fromLatin1(name));
    b->setAccessibleName(QString::fromLatin1(accessible));
    b->setAccessibleDescription(QString::fromLatin1(description));
    return b;
  }

  // The shortcut is a child of the window and goes with it.
  void shortcut(const QKeySequence& keys, std::function<void()> run) {
    auto* s = new QShortcut(keys, this);
    s->setContext(Qt::WindowShortcut);
    QObject::connect(s, &QShortcut::activated, this, std::move(run));
  }

  void followEnd() {
    // A paused list keeps its place.
    if (!pause_->isChecked()) view_->scrollToBottom();
  }

  void setPaused(bool on) {
    pause_->setText(on ? QStringLiteral("&Resume") : QStringLiteral("&Pause"));
    pause_->setAccessibleName(on ? QStringLiteral("Resume") : QStringLiteral("Pause"));
    if (on) {
      // Paused, refresh only shows the count of waiting lines; on resume the count is cleared and
      // the same call brings the waiting rows in.
      refresh();
    } else {
      pause_status_->clear();
      refresh();
    }
  }

  void clearAll() {
    log_.clear();
    // The model's own refresh, not the window's, so the rows go even while paused: with the log
    // empty every row counts as stale.
    model_->refresh();
    detail_->clear();
    // While paused, the count of waiting lines is shown again, now 0.
    if (pause_->isChecked()) refresh();
  }

  void record(bool on) {
    if (on) {
      FileDialogRequest req;
      req.save = true;
      req.title = "Record Traffic";
      req.filter = "Log files|*.log|*.*|*.*";
      req.file_name = "traffic.log";
      const auto chosen = monitor_.dialog_.show(req);
      // A cancelled or empty choice starts nothing; showRecording then unticks the box the click
      // had ticked.
      if (chosen && !chosen->empty()) monitor_.startRecording(*chosen);
    } else {
      monitor_.stopRecording();
    }
    showRecording();
  }

  void showDetail() {
    // The view's index is a filter index and must be mapped before it is used as a model row.
    const QModelIndex current = filter_->mapToSource(view_->currentIndex());
    if (!current.isValid()) {
      detail_->clear();
      return;
    }
    const TrafficLine& l = model_->line(current.row());
    std::string text =
        TimeOfDayText(l.time_ms) + "  " + SinceText(l.since_ms) + "  " + DirectionText(l.direction);
    // A received line built up over time also names when its first byte came.
    if (l.direction == TrafficDirection::Received && l.first_ms != l.time_ms)
      text += "  (first byte at " + TimeOfDayText(l.first_ms) + ")";
    text += "\n" + RowText(l);
    if (!l.bytes.empty())
      text += "\n" + std::to_string(l.bytes.size()) + " bytes: " + HexText(l.bytes);
    detail_->setPlainText(latin(text));
  }

  // Finds the next (or previous) row shown whose text, or bytes in hex, hold the find box's
  // text, starting after the current row and going round.
  void find(bool forward) {
    const QString needle = find_->text().trimmed();
    const bool hex = find_mode_->currentIndex() == 1;
    const QString hex_needle = hex ? hexNeedle(needle) : QString();
    find_status_->clear();
    // A blank search does nothing and leaves the status cleared.
    if (needle.isEmpty()) return;
    if (hex && hex_needle.isEmpty()) {
      find_status_->setText(QStringLiteral("Hex bytes, please (e.g. 5D 24 0D)"));
      return;
    }
    const int n = filter_->rowCount();
    if (n == 0) {
      find_status_->setText(QStringLiteral("Not found"));
      return;
    }
    const int current =
        view_->currentIndex().isValid() ? view_->currentIndex().row() : (forward ? n - 1 : 0);
    // Steps 1 to n visit every row once, and the current row, at step n, is tested last.
    for (int step = 1; step <= n; ++step) {
      // The % of a negative number can be negative in C++; adding n and taking % again keeps the
      // row in 0 to n - 1.
      const int row = ((current + (forward ? step : -step)) % n + n) % n;
      const TrafficLine& l = model_->line(filter_->mapToSource(filter_->index(row, 0)).row());
      bool hit = false;
      if (hex) {
        // Whole bytes only: "5D24" never matches across the middle of a byte.
        const QString h = latin(HexText(l.bytes)).remove(QLatin1Char(' '));
        for (qsizetype at = h.indexOf(hex_needle); at >= 0 && !hit;
             at = h.indexOf(hex_needle, at + 1))
          hit = at % 2 == 0;
      } else {
        // Text searches ignore case and look at the row's text only, not its time or direction.
        hit = latin(RowText(l)).contains(needle, Qt::CaseInsensitive);
      }
      if (hit) {
        // The hit becomes the current row and the only one selected, and is scrolled into view.
        const QModelIndex at = filter_->index(row, TrafficModel::kText);
        view_->setCurrentIndex(at);
        view_->selectionModel()->select(
            at, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        view_->scrollTo(at);
        return;
      }
    }
    find_status_->setText(QStringLiteral("Not found"));
  }

  QtTrafficMonitor& monitor_;
  TrafficLog& log_;
  // model_ and filter_ are owned by the window as Qt children.
  TrafficModel* model_;
  TrafficFilter* filter_;
  QTableView* view_ = nullptr;
  QPlainTextEdit* detail_ = nullptr;
  QLineEdit* find_ = nullptr;
  QComboBox* find_mode_ = nullptr;
  QLabel* find_status_ = nullptr;
  QPushButton* pause_ = nullptr;
  QLabel* pause_status_ = nullptr;
  QCheckBox* record_ = nullptr;
  QLabel* record_status_ = nullptr;
  QTimer refresh_;
};

// ---- monitor

QtTrafficMonitor::QtTrafficMonitor(TrafficLog& log, FileDialog& dialog, FileSystem& files,
                                   MessageBox& msgbox, std::string tool, QWidget* owner)
    : log_(log),
      dialog_(dialog),
      files_(files),
      msgbox_(msgbox),
      tool_(std::move(tool)),
      owner_(owner),
      recorder_(log, [this] { recordFailed(); }) {}

QtTrafficMonitor::~QtTrafficMonitor() {
  // The recorder is stopped before the window is deleted and before record_file_ is destroyed as a
  // member, so its writer never touches a destroyed file.
  recorder_.stop();
  // data() is null when the window is already gone, and deleting null does nothing.
  delete window_.data();
}

void QtTrafficMonitor::open() {
  // Built once; closing hides the window and open() shows the same one again with its filter,
  // search and pause as they were.
  if (!window_) window_ = new TrafficMonitorWindow(*this, log_, owner_.data());
  window_->show();
  // refresh comes after show: the log handler ignores a hidden window, so this brings in the lines
  // added meanwhile.
  window_->refresh();
  window_->raise();
  window_->activateWindow();
}

// A window built but closed is hidden, so it counts as not open.
bool QtTrafficMonitor::isOpen() const { return window_ && window_->isVisible(); }

void QtTrafficMonitor::close() {
  if (window_) window_->close();
}

QWidget* QtTrafficMonitor::window() const { return window_.data(); }

TrafficFileInfo QtTrafficMonitor::fileInfo() const {
  const QDateTime now = QDateTime::currentDateTime();
  const int offset = now.offsetFromUtc();
  // The offset is in seconds. For example, -16200 gives the sign '-', 16200 / 3600 = 4 as "04" and
  // 16200 / 60 % 60 = 30 as "30", so "UTC-04:30" followed by the zone abbreviation.
  const QString zone = QStringLiteral("UTC%1%2:%3 (%4)")
                           .arg(offset < 0 ? '-' : '+')
                           .arg(std::abs(offset) / 3600, 2, 10, QLatin1Char('0'))
                           .arg(std::abs(offset) / 60 % 60, 2, 10, QLatin1Char('0'))
                           .arg(now.timeZoneAbbreviation());
  return TrafficFileInfo{tool_, log_.port(), log_.device(),
                         now.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toStdString(),
                         zone.toStdString()};
}

void QtTrafficMonitor::copy() {
  if (!window_) return;
  window_->refresh();
  QSortFilterProxyModel& shown = window_->shown();
  std::vector<int> rows;
  // selectedRows gives one index per whole selected row, which the view's row selection ensures,
  // mapped here to model rows.
  for (const QModelIndex& i : window_->view().selectionModel()->selectedRows())
    rows.push_back(shown.mapToSource(i).row());
  // Sorted so that the clipboard keeps list order whatever order the rows were selected in.
  std::sort(rows.begin(), rows.end());
  // With nothing selected, every row the filter shows is copied.
  if (rows.empty())
    for (int r = 0; r < shown.rowCount(); ++r)
      rows.push_back(shown.mapToSource(shown.index(r, 0)).row());
  std::string text;
  for (int r : rows) text += TrafficLineText(window_->model().line(r)) + '\n';
  QGuiApplication::clipboard()->setText(latin(text));
}

void QtTrafficMonitor::save(bool csv) {
  if (!window_) return;
  window_->refresh();
  FileDialogRequest req;
  req.save = true;
  req.title = csv ? "Save Traffic as CSV" : "Save Traffic";
  req.filter = csv ? "CSV files|*.csv|*.*|*.*" : "Text files|*.txt|*.*|*.*";
  req.file_name = csv ? "traffic.csv" : "traffic.txt";
  const auto chosen = dialog_.show(req);
  if (!chosen || chosen->empty()) return;
  // The question is asked only when the file already exists; any answer but Yes leaves the file
  // alone and writes nothing.
  if (files_.findFile(*chosen) && msgbox_.show(*chosen + " Overwrite file ?", MsgButtons::YesNo,
                                               MsgIcon::Question) != MsgAnswer::Yes)
    return;
  // The rows shown, as filtered; what a paused list holds still.
  QSortFilterProxyModel& shown = window_->shown();
  std::string text = TrafficFileHeader(fileInfo(), csv);
  for (int r = 0; r < shown.rowCount(); ++r) {
    const TrafficLine& l = window_->model().line(shown.mapToSource(shown.index(r, 0)).row());
    // By operator precedence the newline is added to text lines only; CSV lines go in as
    // TrafficCsvLine returns them.
    text += csv ? TrafficCsvLine(l) : TrafficLineText(l) + '\n';
  }
  // Written to a temporary file and renamed over the old one: all or nothing.
  if (!files_.writeFileAtomic(*chosen, text))
    msgbox_.show(*chosen + " could not be saved !", MsgButtons::Ok, MsgIcon::Error);
}

bool QtTrafficMonitor::startRecording(const std::string& path) {
  // Any recording in progress ends before the new file is opened.
  stopRecording();
  auto file = std::make_unique<QFile>(QString::fromLocal8Bit(path.data(), qsizetype(path.size())));
  QFile* f = file.get();
  // Reports success only when the whole text was written and flushed, so that the recorder learns
  // of a short or failed write.
  const auto append = [f](const std::string& text) {
    const auto n = static_cast<qint64>(text.size());
    return f->write(text.data(), n) == n && f->flush();
  };
  // The file is opened to append, so earlier content stays; when opening fails the recorder is
  // never started.
  if (!f->open(QIODevice::WriteOnly | QIODevice::Append) ||
      !recorder_.start(append, TrafficFileHeader(fileInfo(), false))) {
    msgbox_.show(path + " cannot be recorded to !", MsgButtons::Ok, MsgIcon::Error,
                 f->errorString().toStdString());
    return false;
  }
  // The file moves to record_file_, which keeps the pointer captured in append valid until
  // stopRecording destroys it after stopping the recorder.
  record_file_ = std::move(file);
  record_path_ = path;
  if (window_) window_->showRecording();
  return true;
}

void QtTrafficMonitor::stopRecording() {
  // The recorder stops before the file goes, so its writer never writes to a destroyed QFile.
  recorder_.stop();
  record_file_.reset();
  record_path_.clear();
  if (window_) window_->showRecording();
}

void QtTrafficMonitor::recordFailed() {
  // Reported from the event loop: the failed line was added inside the link's receive step or
  // a send, where a message box must not open.
  const std::string path = record_path_;
  const std::string why = record_file_ ? record_file_->errorString().toStdString() : std::string();
  // With context_ as the context object, Qt drops the queued call when context_ is destroyed
  // first.
  QTimer::singleShot(0, &context_, [this, path, why] {
    stopRecording();
    msgbox_.show("Recording to " + path + " stopped: a line could not be written.", MsgButtons::Ok,
                 MsgIcon::Error, why + "\nThe monitor goes on keeping the newest lines in memory.");
  });
}

}  // namespace qx
