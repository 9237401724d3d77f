#pragma once
// The traffic monitor: a window of its own beside the main window, listing every line the
// serial link sends and receives (time, direction, text with control bytes shown, hex) as it
// happens, the newest lines of a TrafficLog. It is built on first use; while it is closed the
// link reports nothing (attach(false)), so a closed monitor costs nothing.

#include <QAbstractTableModel>
#include <QPointer>
#include <QWidget>
#include <deque>
#include <functional>

#include "platform/services.h"
#include "platform/traffic_log.h"

class QTableView;
class QPushButton;

namespace qx {

// The lines shown: a copy of the log's, formatted once, bounded like the log.
class TrafficModel : public QAbstractTableModel {
 public:
  enum Column { kTime, kDirection, kText, kHex, kColumns };
  explicit TrafficModel(TrafficLog& log, QObject* parent = nullptr);
  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation o, int role) const override;
  // Takes the lines added to the log since the last call and drops those the log dropped.
  void refresh();
  // The row as copied and saved (tab separated).
  std::string rowText(int row) const;

 private:
  struct Row {
    std::uint64_t number;
    TrafficLine line;
    QString time, direction, text, hex;
  };
  TrafficLog& log_;
  std::deque<Row> rows_;
  std::uint64_t last_ = 0;  // number of the newest line taken
};

class TrafficMonitorWindow;

class QtTrafficMonitor {
 public:
  // attach(true) when the window opens, attach(false) when it closes. The window is a
  // separate top-level window owned by owner (closed and destroyed with it).
  QtTrafficMonitor(TrafficLog& log, FileDialog& dialog, FileSystem& files, MessageBox& msgbox,
                   std::function<void(bool)> attach, QWidget* owner);
  ~QtTrafficMonitor();
  QtTrafficMonitor(const QtTrafficMonitor&) = delete;
  QtTrafficMonitor& operator=(const QtTrafficMonitor&) = delete;

  // Shows the window (building it the first time) and brings it to the front.
  void open();
  bool isOpen() const;
  void close();
  // The window, once built (nullptr before the first open).
  QWidget* window() const;
  // Copies the selected lines, or every line when none is selected, to the clipboard.
  void copy();
  // Asks for a file and writes every line to it, replacing it whole or not at all.
  void save();

 private:
  friend class TrafficMonitorWindow;
  void closed();

  TrafficLog& log_;
  FileDialog& dialog_;
  FileSystem& files_;
  MessageBox& msgbox_;
  std::function<void(bool)> attach_;
  QPointer<QWidget> owner_;
  QPointer<TrafficMonitorWindow> window_;
  bool open_ = false;
};

}  // namespace qx
