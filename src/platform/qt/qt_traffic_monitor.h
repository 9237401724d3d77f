#pragma once
// The traffic monitor: a window of its own beside the main window, listing the lines the serial
// link sends and receives (time of day, time since the row before, direction, text with control
// bytes shown, hex) and what happened to the link (events), the newest lines of a TrafficLog.
// The log records from start-up on; the window, built on first use, shows what it holds. The
// monitor also appends every line to a file of the user's choice while "Record to file" is on,
// whether or not the window is open.

#include <QAbstractTableModel>
#include <QPointer>
#include <QWidget>
#include <deque>
#include <functional>
#include <memory>

#include "monitor/traffic_log.h"
#include "platform/services.h"

class QFile;

namespace qx {

// The lines shown: a copy of the log's, formatted once, bounded like the log.
class TrafficModel : public QAbstractTableModel {
 public:
  enum Column { kTime, kSince, kDirection, kText, kHex, kColumns };
  // The direction of a row (TrafficDirection as int), for the filter.
  static constexpr int kDirectionRole = Qt::UserRole + 1;
  explicit TrafficModel(TrafficLog& log, QObject* parent = nullptr);
  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation o, int role) const override;
  // Takes the lines added to the log since the last call and drops those the log dropped.
  void refresh();
  // Lines the log holds that refresh() would add.
  std::uint64_t waiting() const;
  const TrafficLine& line(int row) const { return rows_[static_cast<std::size_t>(row)].line; }

 private:
  struct Row {
    TrafficLine line;
    QString time, since, direction, text, hex;
  };
  TrafficLog& log_;
  std::deque<Row> rows_;
  std::uint64_t last_ = 0;  // number of the newest line taken
};

class TrafficMonitorWindow;

class QtTrafficMonitor {
 public:
  // tool names the program in saved files' headers ("QX-ZENK-RX v2.2.8"). The window is a
  // separate top-level window owned by owner (closed and destroyed with it).
  QtTrafficMonitor(TrafficLog& log, FileDialog& dialog, FileSystem& files, MessageBox& msgbox,
                   std::string tool, QWidget* owner);
  ~QtTrafficMonitor();
  QtTrafficMonitor(const QtTrafficMonitor&) = delete;
  QtTrafficMonitor& operator=(const QtTrafficMonitor&) = delete;

  // Shows the window (building it the first time) and brings it to the front.
  void open();
  bool isOpen() const;
  void close();
  // The window, once built (nullptr before the first open).
  QWidget* window() const;
  // Copies the selected rows, or every row shown when none is selected, to the clipboard.
  void copy();
  // Asks for a file and writes every row shown to it after a header, as tab-separated text
  // or as CSV, replacing the file whole or not at all.
  void save(bool csv);
  // Appends every line to path from now on (after a header), each line written through at
  // once; false, with a message, when the file cannot be opened. A later failed write is
  // reported once and ends the recording; the log goes on in memory.
  bool startRecording(const std::string& path);
  void stopRecording();
  bool recording() const { return recorder_.recording(); }
  const std::string& recordPath() const { return record_path_; }
  // What a file's header says: the tool, the last connection, the date and time zone now.
  TrafficFileInfo fileInfo() const;

 private:
  friend class TrafficMonitorWindow;
  void recordFailed();

  TrafficLog& log_;
  FileDialog& dialog_;
  FileSystem& files_;
  MessageBox& msgbox_;
  std::string tool_;
  QPointer<QWidget> owner_;
  QPointer<TrafficMonitorWindow> window_;
  std::unique_ptr<QFile> record_file_;
  std::string record_path_;
  QObject context_;  // queued reports die with the monitor
  TrafficRecorder recorder_;
};

}  // namespace qx
