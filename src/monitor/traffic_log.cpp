/*
 * Turns what the link reports into the monitor's numbered lines and their text and CSV forms.
 * Received bytes build up in a pending line that ends at "]$" plus CR, at kMaxLineBytes, or before
 * any send or event. The port's ready-read counts are kept as arrival batches, so each received
 * byte is stamped with when it came rather than when the receive step took it. Each line goes
 * through add, which numbers it, stamps its gap from the line before, trims the log to capacity
 * and hands the line to the onLine handler, through which TrafficRecorder writes it to its file.
 */
#include "monitor/traffic_log.h"

#include <algorithm>
#include <cstdio>

namespace qx {

namespace {

constexpr const char* kHexDigits = "0123456789ABCDEF";

// One day in milliseconds, the modulus that keeps since_ms positive across midnight.
constexpr std::uint32_t kDayMs = 24u * 3600u * 1000u;

bool endsWithTerminator(const Bytes& b) {
  const std::size_t n = b.size();
  return n >= 3 && b[n - 3] == ']' && b[n - 2] == '$' && b[n - 1] == '\r';
}

// Text from a peer or the system, on one line: line breaks become "; ", other control bytes
// are shown as VisibleText shows them.
std::string oneLine(const std::string& s) {
  std::string out;
  Bytes run;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (c == '\n' || c == '\r') {
      // CR LF counts as one break, so "a\r\nb" gives "a; b", while a lone CR or LF gives its own
      // "; ".
      if (c == '\r' && i + 1 < s.size() && s[i + 1] == '\n') continue;
      out += VisibleText(run) + "; ";
      run.clear();
    } else {
      run.push_back(static_cast<std::uint8_t>(c));
    }
  }
  return out + VisibleText(run);
}

// The command word of a sent line, "WP_Aspect[" (up to and with the first '['); empty when the
// line has none.
std::string commandWord(const Bytes& line) {
  // "WP_Aspect[16:9]$\r" gives "WP_Aspect["; a line without '[' gives empty, which
  // transactionEnded takes as matching any reply.
  for (std::size_t i = 0; i < line.size(); ++i)
    if (line[i] == '[') return std::string(line.begin(), line.begin() + static_cast<long>(i) + 1);
  return {};
}

}  // namespace

std::string VisibleText(const Bytes& bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::uint8_t b : bytes) {
    // Printable ASCII is kept as is; CR and LF are named; any other byte, such as 0x1B, becomes
    // "<1B>".
    if (b >= 32 && b <= 126) {
      out.push_back(static_cast<char>(b));
    } else if (b == '\r') {
      out += "<CR>";
    } else if (b == '\n') {
      out += "<LF>";
    } else {
      out += '<';
      out.push_back(kHexDigits[b >> 4]);
      out.push_back(kHexDigits[b & 15]);
      out += '>';
    }
  }
  return out;
}

std::string HexText(const Bytes& bytes) {
  std::string out;
  out.reserve(bytes.size() * 3);
  for (std::uint8_t b : bytes) {
    // The blank goes only between bytes, so empty input gives an empty string.
    if (!out.empty()) out.push_back(' ');
    out.push_back(kHexDigits[b >> 4]);
    out.push_back(kHexDigits[b & 15]);
  }
  return out;
}

std::string TimeOfDayText(std::uint32_t ms) {
  // 50,587,042 ms gives "14:03:07.042"; after the modulo the hour is at most 23, so the text is 12
  // characters and fits buf.
  ms %= 24u * 3600u * 1000u;
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02u:%02u:%02u.%03u", ms / 3600000u, ms / 60000u % 60u,
                ms / 1000u % 60u, ms % 1000u);
  return buf;
}

std::string SinceText(std::uint32_t ms) { return '+' + std::to_string(ms) + " ms"; }

std::string DirectionText(TrafficDirection d) {
  switch (d) {
    case TrafficDirection::Sent:
      return "sent";
    case TrafficDirection::Received:
      return "received";
    case TrafficDirection::Event:
      break;
  }
  // Event, and any value outside the three cases, falls through to "event".
  return "event";
}

std::string RowText(const TrafficLine& line) {
  return line.direction == TrafficDirection::Event ? line.text : VisibleText(line.bytes);
}

std::string TrafficLineText(const TrafficLine& line) {
  return TimeOfDayText(line.time_ms) + '\t' + SinceText(line.since_ms) + '\t' +
         DirectionText(line.direction) + '\t' + RowText(line) + '\t' + HexText(line.bytes);
}

std::string CsvField(const std::string& s) {
  // Only fields holding a comma, quote, CR or LF are quoted, with inner quotes doubled: a"b
  // becomes "a""b".
  if (s.find_first_of(",\"\r\n") == std::string::npos) return s;
  std::string out = "\"";
  for (char c : s) {
    if (c == '"') out.push_back('"');
    out.push_back(c);
  }
  out.push_back('"');
  return out;
}

std::string TrafficCsvHeading() { return "number,time,since_ms,direction,text,hex\r\n"; }

std::string TrafficCsvLine(const TrafficLine& line) {
  return std::to_string(line.number) + ',' + TimeOfDayText(line.time_ms) + ',' +
         std::to_string(line.since_ms) + ',' + DirectionText(line.direction) + ',' +
         CsvField(RowText(line)) + ',' + HexText(line.bytes) + "\r\n";
}

std::string TrafficFileHeader(const TrafficFileInfo& info, bool csv) {
  const std::string fields[] = {
      "Traffic of " + oneLine(info.tool),
      "Port: " + (info.port.empty() ? std::string("never connected")
                                    : oneLine(info.port) + " (" + oneLine(info.device) + ")"),
      "Date: " + oneLine(info.date_time) + ' ' + oneLine(info.zone),
  };
  std::string out;
  // Text headers are "# " lines ended by LF; CSV headers are one-field records ended by CR LF,
  // then the column heading.
  for (const std::string& f : fields) out += csv ? CsvField(f) + "\r\n" : "# " + f + '\n';
  if (csv) out += TrafficCsvHeading();
  return out;
}

// ---- log

TrafficLog::TrafficLog(std::function<std::uint32_t()> time_of_day, std::size_t capacity)
    : time_of_day_(std::move(time_of_day)), capacity_(capacity > 0 ? capacity : 1) {}

void TrafficLog::add(TrafficLine line) {
  line.number = ++total_;
  // Across midnight, 23:59:59.900 then 00:00:00.100 gives (100 + 86,400,000 - 86,399,900) %
  // 86,400,000 = 200. The first line after start-up or clear() gets 0.
  line.since_ms = last_ms_ ? (line.time_ms + kDayMs - *last_ms_) % kDayMs : 0;
  last_ms_ = line.time_ms;
  lines_.push_back(std::move(line));
  while (lines_.size() > capacity_) lines_.pop_front();
  // Capacity is at least 1, so lines_ is never empty here and the handler gets the line just
  // added.
  if (line_) line_(lines_.back());
}

void TrafficLog::changed() {
  if (changed_) changed_();
}

void TrafficLog::event(TrafficEvent kind, std::string text) {
  // Ending the pending bytes first keeps the event after what was heard before it.
  endPending();
  TrafficLine line;
  line.time_ms = time_of_day_();
  line.direction = TrafficDirection::Event;
  line.event = kind;
  line.text = std::move(text);
  add(std::move(line));
  changed();
}

void TrafficLog::endPending() {
  if (pending_.empty()) return;
  TrafficLine line;
  line.time_ms = pending_last_ms_;
  line.first_ms = pending_first_ms_;
  line.direction = TrafficDirection::Received;
  line.bytes = std::move(pending_);
  // Clearing after the move leaves pending_ empty whatever the move left in it.
  pending_.clear();
  add(std::move(line));
}

void TrafficLog::forgetArrivals() {
  arrivals_.clear();
  announced_ = 0;
}

void TrafficLog::arrived(std::size_t waiting) {
  // `waiting` is the total in the port, so only the growth is a new batch: with 5 announced and 8
  // waiting, a batch of 3 is stamped now.
  if (waiting > announced_) {
    arrivals_.push_back({waiting - announced_, time_of_day_()});
    announced_ = waiting;
  } else if (waiting < announced_) {
    // Fewer wait than were announced: the port was emptied meanwhile, and these came since.
    forgetArrivals();
    // The bytes still waiting after the port was emptied all came after the old announcements, so
    // they share one new time.
    if (waiting > 0) arrivals_.push_back({waiting, time_of_day_()});
    announced_ = waiting;
  }
}

void TrafficLog::sent(const Bytes& bytes) {
  // What was heard before this send is a line of its own, even without its terminator.
  endPending();
  if (waiting_) {
    // A waited send drops the bytes waiting in the port first: they are never received.
    const std::size_t waiting = waiting_();
    // Dropped bytes are the oldest, so they leave from the front of arrivals_: with 10 announced
    // and 4 waiting, 6 are dropped and the 4 newest keep their times.
    if (announced_ > waiting) {
      const std::size_t dropped = announced_ - waiting;
      std::size_t left = dropped;
      while (left > 0 && !arrivals_.empty()) {
        const std::size_t n = std::min(left, arrivals_.front().count);
        arrivals_.front().count -= n;
        left -= n;
        if (arrivals_.front().count == 0) arrivals_.pop_front();
      }
      announced_ = waiting;
      TrafficLine line;
      line.time_ms = time_of_day_();
      line.direction = TrafficDirection::Event;
      line.event = TrafficEvent::Discarded;
      line.text = std::to_string(dropped) + (dropped == 1 ? " byte" : " bytes") +
                  " dropped unread before the send";
      add(std::move(line));
    }
  }
  TrafficLine line;
  line.time_ms = time_of_day_();
  line.direction = TrafficDirection::Sent;
  line.bytes = bytes;
  add(std::move(line));
  changed();
}

void TrafficLog::received(const Bytes& bytes) {
  if (bytes.empty()) return;
  // The batch is the newest bytes.size() bytes the port announced; older announced ones were
  // dropped unread. Bytes that came unannounced are older than every announced one.
  while (announced_ > bytes.size() && !arrivals_.empty()) {
    // With 10 announced and a batch of 4, the oldest 6 announced are trimmed, so the batch takes
    // the 4 newest times.
    const std::size_t n = std::min(announced_ - bytes.size(), arrivals_.front().count);
    arrivals_.front().count -= n;
    announced_ -= n;
    if (arrivals_.front().count == 0) arrivals_.pop_front();
  }
  const std::uint32_t now = time_of_day_();
  // Bytes beyond those announced take the oldest remaining arrival time, or now when none is left,
  // without using up any batch's count.
  std::size_t unannounced = bytes.size() - std::min(bytes.size(), announced_);
  const std::uint64_t before = total_;
  for (std::uint8_t b : bytes) {
    std::uint32_t t = now;
    if (unannounced > 0) {
      --unannounced;
      if (!arrivals_.empty()) t = arrivals_.front().time_ms;
    } else if (!arrivals_.empty()) {
      t = arrivals_.front().time_ms;
      if (--arrivals_.front().count == 0) arrivals_.pop_front();
    }
    if (pending_.empty()) pending_first_ms_ = t;
    pending_last_ms_ = t;
    pending_.push_back(b);
    // One batch can end several lines, and a line without a terminator is cut at 512 bytes.
    if (endsWithTerminator(pending_) || pending_.size() >= kMaxLineBytes) endPending();
  }
  forgetArrivals();  // the link took every waiting byte
  // Only a completed line signals a change; bytes left pending do not.
  if (total_ != before) changed();
}

void TrafficLog::connected(const std::string& port, const std::string& device) {
  forgetArrivals();
  port_ = port;
  device_ = device;
  event(TrafficEvent::Connected, "Connected: " + oneLine(port) + " (" + oneLine(device) + ')');
}

void TrafficLog::disconnected() {
  forgetArrivals();
  event(TrafficEvent::Disconnected, "Disconnected: " + oneLine(port_));
}

void TrafficLog::portLost() {
  forgetArrivals();
  event(TrafficEvent::PortLost, "Port lost: " + oneLine(port_) + " (" + oneLine(device_) + ')');
}

void TrafficLog::portError(const std::string& port, const std::string& message,
                           const std::string& detail) {
  forgetArrivals();
  std::string text =
      "Port error: " + oneLine(port) + ": " + oneLine(detail.empty() ? message : detail);
  event(TrafficEvent::PortError, std::move(text));
}

void TrafficLog::transactionEnded(const Bytes& line, const std::optional<std::string>& reply,
                                  std::uint32_t waited_ms) {
  if (!reply) {
    event(TrafficEvent::NoReply,
          "No reply to " + VisibleText(line) + " after " + std::to_string(waited_ms) + " ms");
    return;
  }
  const std::string word = commandWord(line);
  // A reply that begins with the sent word, or a sent line with no '[', logs nothing.
  if (word.empty() || reply->starts_with(word)) return;
  event(TrafficEvent::OtherWord,
        "Reply for another word: sent " + VisibleText(line) + ", reply " + oneLine(*reply));
}

void TrafficLog::notSent(const Bytes& line) {
  event(TrafficEvent::NotSent,
        "Not sent: the port did not take the bytes before " + VisibleText(line) + " in time");
}

void TrafficLog::flooded(const std::string& reason) {
  event(TrafficEvent::Flood, "Flood: " + oneLine(reason));
}

void TrafficLog::readStarted(const std::string& what) {
  event(TrafficEvent::ReadStarted, oneLine(what) + " Read started");
}

void TrafficLog::readEnded(const std::string& what) {
  event(TrafficEvent::ReadEnded, oneLine(what) + " Read ended");
}

void TrafficLog::clear() {
  lines_.clear();
  pending_.clear();
  // total_ is kept, so numbering continues after a clear, while since_ms starts again at 0.
  last_ms_.reset();
  changed();
}

// ---- recorder

TrafficRecorder::TrafficRecorder(TrafficLog& log, std::function<void()> failed)
    : log_(log), failed_(std::move(failed)) {
  // The log holds one line handler, so this replaces any set before; the destructor removes it so
  // the log never calls into a destroyed recorder.
  log_.onLine([this](const TrafficLine& line) {
    if (append_) write(TrafficLineText(line) + '\n');
  });
}

TrafficRecorder::~TrafficRecorder() { log_.onLine({}); }

bool TrafficRecorder::start(Append append, const std::string& header) {
  // Cleared first, so a failed start leaves the recorder stopped even if it was recording before.
  append_ = {};
  if (!append || !append(header)) return false;
  append_ = std::move(append);
  return true;
}

void TrafficRecorder::stop() { append_ = {}; }

void TrafficRecorder::write(const std::string& text) {
  // write runs only from the line handler while append_ is set, so append_ is callable here.
  if (append_(text)) return;
  append_ = {};  // one report, no retries that would leave a file with holes
  if (failed_) failed_();
}

}  // namespace qx
