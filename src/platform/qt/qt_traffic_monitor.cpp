#include "platform/qt/qt_traffic_monitor.h"

#include <QClipboard>
#include <QCloseEvent>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QKeySequence>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

namespace qx {

namespace {

// New lines are shown in batches: a flood of replies redraws the list a few times a second, not
// once a line.
constexpr int kRefreshMs = 50;

QString latin(const std::string& s) { return QString::fromLatin1(s.data(), qsizetype(s.size())); }

}  // namespace

// ---- model

TrafficModel::TrafficModel(TrafficLog& log, QObject* parent)
    : QAbstractTableModel(parent), log_(log) {}

int TrafficModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int TrafficModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : kColumns;
}

QVariant TrafficModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() < 0 || index.row() >= static_cast<int>(rows_.size()))
    return {};
  const Row& r = rows_[static_cast<std::size_t>(index.row())];
  if (role == Qt::DisplayRole || role == Qt::ToolTipRole) {
    switch (index.column()) {
      case kTime:
        return r.time;
      case kDirection:
        return r.direction;
      case kText:
        return r.text;
      case kHex:
        return r.hex;
      default:
        return {};
    }
  }
  if (role == Qt::FontRole && (index.column() == kText || index.column() == kHex))
    return QFontDatabase::systemFont(QFontDatabase::FixedFont);
  return {};
}

QVariant TrafficModel::headerData(int section, Qt::Orientation o, int role) const {
  if (o != Qt::Horizontal || role != Qt::DisplayRole) return {};
  static const char* const kTitles[kColumns] = {"Time", "Direction", "Text", "Hex"};
  return section >= 0 && section < kColumns ? QString::fromLatin1(kTitles[section]) : QVariant();
}

void TrafficModel::refresh() {
  const auto& lines = log_.lines();
  // Rows whose lines the log no longer keeps go first.
  const std::uint64_t first = lines.empty() ? last_ + 1 : lines.front().number;
  std::size_t drop = 0;
  while (drop < rows_.size() && rows_[drop].number < first) ++drop;
  if (drop > 0) {
    beginRemoveRows({}, 0, static_cast<int>(drop) - 1);
    rows_.erase(rows_.begin(), rows_.begin() + static_cast<std::ptrdiff_t>(drop));
    endRemoveRows();
  }
  if (lines.empty() || lines.back().number <= last_) return;
  const std::uint64_t fresh = std::min<std::uint64_t>(lines.back().number - last_, lines.size());
  const std::size_t start = lines.size() - static_cast<std::size_t>(fresh);
  const int at = static_cast<int>(rows_.size());
  beginInsertRows({}, at, at + static_cast<int>(fresh) - 1);
  for (std::size_t i = start; i < lines.size(); ++i) {
    const TrafficLine& l = lines[i];
    rows_.push_back(Row{
        l.number, l, latin(TimeOfDayText(l.time_ms)),
        l.direction == TrafficDirection::Sent ? QStringLiteral("sent") : QStringLiteral("received"),
        latin(VisibleText(l.bytes)), latin(HexText(l.bytes))});
  }
  last_ = lines.back().number;
  endInsertRows();
}

std::string TrafficModel::rowText(int row) const {
  if (row < 0 || row >= static_cast<int>(rows_.size())) return {};
  return TrafficLineText(rows_[static_cast<std::size_t>(row)].line);
}

// ---- window

// The list: Ctrl+C copies whole lines (the view's own copy would take the current cell alone).
class TrafficView : public QTableView {
 public:
  TrafficView(QWidget* parent, std::function<void()> copy)
      : QTableView(parent), copy_(std::move(copy)) {}

 protected:
  void keyPressEvent(QKeyEvent* e) override {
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

class TrafficMonitorWindow : public QWidget {
 public:
  TrafficMonitorWindow(QtTrafficMonitor& monitor, TrafficLog& log, QWidget* owner)
      : QWidget(owner, Qt::Window), monitor_(monitor), model_(new TrafficModel(log, this)) {
    setObjectName(QStringLiteral("traffic_monitor"));
    setWindowTitle(QStringLiteral("Traffic Monitor"));
    setAccessibleName(QStringLiteral("Traffic monitor"));
    resize(960, 400);

    view_ = new TrafficView(this, [this] { monitor_.copy(); });
    view_->setObjectName(QStringLiteral("traffic_lines"));
    view_->setAccessibleName(QStringLiteral("Traffic lines"));
    view_->setAccessibleDescription(
        QStringLiteral("Every line sent to the receiver and received from it: time, direction, "
                       "text and hex"));
    view_->setModel(model_);
    view_->setSelectionBehavior(QAbstractItemView::SelectRows);
    view_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view_->setWordWrap(false);
    view_->verticalHeader()->setVisible(false);
    view_->verticalHeader()->setDefaultSectionSize(view_->fontMetrics().height() + 4);
    view_->horizontalHeader()->setStretchLastSection(true);
    view_->setColumnWidth(TrafficModel::kTime, 100);
    view_->setColumnWidth(TrafficModel::kDirection, 80);
    view_->setColumnWidth(TrafficModel::kText, 300);

    auto* copy = new QPushButton(QStringLiteral("&Copy"), this);
    copy->setObjectName(QStringLiteral("traffic_copy"));
    copy->setAccessibleName(QStringLiteral("Copy lines"));
    copy->setAccessibleDescription(
        QStringLiteral("Copies the selected lines, or every line when none is selected"));
    auto* save = new QPushButton(QStringLiteral("&Save..."), this);
    save->setObjectName(QStringLiteral("traffic_save"));
    save->setAccessibleName(QStringLiteral("Save lines"));
    save->setAccessibleDescription(QStringLiteral("Saves every line to a text file"));
    QObject::connect(copy, &QPushButton::clicked, this, [this] { monitor_.copy(); });
    QObject::connect(save, &QPushButton::clicked, this, [this] { monitor_.save(); });
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    QObject::connect(escape, &QShortcut::activated, this, [this] { close(); });

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(copy);
    buttons->addWidget(save);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(view_, 1);
    layout->addLayout(buttons);
    setTabOrder(view_, copy);
    setTabOrder(copy, save);

    refresh_.setSingleShot(true);
    refresh_.setInterval(kRefreshMs);
    QObject::connect(&refresh_, &QTimer::timeout, this, [this] { refresh(); });
    log.onChanged([this] {
      if (!refresh_.isActive()) refresh_.start();
    });
  }
  ~TrafficMonitorWindow() override { monitor_.log_.onChanged({}); }

  // Shows what the log holds now; the list follows the newest line unless the user has
  // scrolled away from the end.
  void refresh() {
    QScrollBar* bar = view_->verticalScrollBar();
    const bool at_end = bar->value() >= bar->maximum();
    model_->refresh();
    if (at_end) view_->scrollToBottom();
  }

  TrafficModel& model() { return *model_; }
  QTableView& view() { return *view_; }

 protected:
  void closeEvent(QCloseEvent* e) override {
    QWidget::closeEvent(e);
    monitor_.closed();
  }

 private:
  QtTrafficMonitor& monitor_;
  TrafficModel* model_;
  QTableView* view_ = nullptr;
  QTimer refresh_;
};

// ---- monitor

QtTrafficMonitor::QtTrafficMonitor(TrafficLog& log, FileDialog& dialog, FileSystem& files,
                                   MessageBox& msgbox, std::function<void(bool)> attach,
                                   QWidget* owner)
    : log_(log),
      dialog_(dialog),
      files_(files),
      msgbox_(msgbox),
      attach_(std::move(attach)),
      owner_(owner) {}

QtTrafficMonitor::~QtTrafficMonitor() {
  if (open_ && attach_) attach_(false);
  delete window_.data();
}

void QtTrafficMonitor::open() {
  if (!window_) window_ = new TrafficMonitorWindow(*this, log_, owner_.data());
  if (!open_) {
    open_ = true;
    if (attach_) attach_(true);
  }
  window_->refresh();
  window_->show();
  window_->raise();
  window_->activateWindow();
}

bool QtTrafficMonitor::isOpen() const { return open_; }

void QtTrafficMonitor::close() {
  if (window_) window_->close();
}

QWidget* QtTrafficMonitor::window() const { return window_.data(); }

void QtTrafficMonitor::closed() {
  if (!open_) return;
  open_ = false;
  if (attach_) attach_(false);
}

void QtTrafficMonitor::copy() {
  if (!window_) return;
  window_->refresh();
  TrafficModel& model = window_->model();
  std::vector<int> rows;
  for (const QModelIndex& i : window_->view().selectionModel()->selectedRows())
    rows.push_back(i.row());
  std::sort(rows.begin(), rows.end());
  if (rows.empty())
    for (int r = 0; r < model.rowCount(); ++r) rows.push_back(r);
  std::string text;
  for (int r : rows) text += model.rowText(r) + '\n';
  QGuiApplication::clipboard()->setText(latin(text));
}

void QtTrafficMonitor::save() {
  if (!window_) return;
  window_->refresh();
  FileDialogRequest req;
  req.save = true;
  req.title = "Save Traffic";
  req.filter = "Text files|*.txt|*.*|*.*";
  req.file_name = "traffic.txt";
  const auto chosen = dialog_.show(req);
  if (!chosen || chosen->empty()) return;
  if (files_.findFile(*chosen) && msgbox_.show(*chosen + " Overwrite file ?", MsgButtons::YesNo,
                                               MsgIcon::Question) != MsgAnswer::Yes)
    return;
  TrafficModel& model = window_->model();
  std::string text;
  for (int r = 0; r < model.rowCount(); ++r) text += model.rowText(r) + '\n';
  // Written to a temporary file and renamed over the old one: all or nothing.
  if (!files_.writeFileAtomic(*chosen, text))
    msgbox_.show(*chosen + " could not be saved !", MsgButtons::Ok, MsgIcon::Error);
}

}  // namespace qx
