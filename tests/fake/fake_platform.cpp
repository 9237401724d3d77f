/*
 * Implements the fake platform on one virtual clock. The Scheduler keeps callbacks in a map
 * ordered by due time and then id, and every wait pops the earliest due callback and moves the
 * clock forward to it. Timers, the serial port, the port watch and hang-up notices all schedule
 * through it, so a test drives everything with doEvents, waitFor or advance. Written bytes go to
 * the receiver model, and its replies come back as scheduled arrivals tagged with the port's
 * generation, so replies meant for an earlier opening are dropped.
 */
#include "fake/fake_platform.h"

#include <unistd.h>

#include <fstream>
#include <random>
#include <sstream>

namespace qx::fake {

// ---- Scheduler

Scheduler::Id Scheduler::at(std::uint64_t due, std::function<void()> fn) {
  // Ids start at 1 and settle ties between events due at the same millisecond, so those run in the
  // order they were scheduled; timers and the port watch use id 0 to mean that nothing is armed.
  Id id = next_id_++;
  events_.emplace(std::make_pair(due, id), std::move(fn));
  return id;
}

// The map is keyed by (due, id), so finding an id takes a linear scan; an unknown or already-run
// id does nothing.
void Scheduler::cancel(Id id) {
  for (auto it = events_.begin(); it != events_.end(); ++it)
    if (it->first.second == id) {
      events_.erase(it);
      return;
    }
}

bool Scheduler::runOneDue(std::uint64_t limit) {
  if (events_.empty()) return false;
  auto it = events_.begin();
  // Keys sort by due time first, so if the earliest event is past the limit then no event is due.
  if (it->first.first > limit) return false;
  // The clock never goes back: an event scheduled for a time already past runs at the current
  // time.
  if (it->first.first > now_) now_ = it->first.first;
  // The callback is moved out and erased before it runs, so a handler can schedule or cancel
  // events, including rescheduling itself, without spoiling the iterator.
  auto fn = std::move(it->second);
  events_.erase(it);
  fn();
  return true;
}

void Scheduler::doEvents() {
  // Only what is due now; events created by the handlers for now run too.
  while (runOneDue(now_)) {
  }
}

void Scheduler::waitFor(std::uint32_t ms) {
  // Counts every wait, so tests can see how often the code under test blocked.
  ++waits_;
  // As advance(), but a handler that wakes the wait ends it at the time of its event.
  woken_ = false;
  const std::uint64_t target = now_ + ms;
  // Example: at now 1000, waitFor(50) runs an event due at 1020 that calls wake(); the loop stops
  // and the clock stays at 1020 instead of 1050.
  while (!woken_ && runOneDue(target)) {
  }
  if (!woken_ && now_ < target) now_ = target;
  woken_ = false;
}

void Scheduler::advance(std::uint64_t ms) {
  const std::uint64_t target = now_ + ms;
  while (runOneDue(target)) {
  }
  // When no event falls due near the target, the clock still lands exactly on now + ms.
  if (now_ < target) now_ = target;
}

// ---- Controls

void FakeOptionButton::setChecked(bool on) {
  // Unchecking touches only this button and raises no click.
  if (!on) {
    checked_ = false;
    return;
  }
  // group_ is shared with every button of the same group; the others are cleared directly without
  // their handlers, and the click handler runs on each check, even when the button was already
  // checked.
  for (auto* other : group_)
    if (other != this) other->checked_ = false;
  checked_ = true;
  if (click_) click_();
}

bool FakeImageBox::loadPicture(const std::string& path) {
  // Pictures built into the window (":/...") are always there.
  if (!path.starts_with(":/") && !std::filesystem::is_regular_file(path)) return false;
  // A failed load keeps the previous picture and load count.
  picture_ = path;
  ++loads_;
  return true;
}

void FakeTimer::arm() {
  // The next tick is due interval ms from now, or 1 ms when the interval is zero or negative. The
  // callback clears id_ and rearms before it ticks, so a stop() in the handler cancels the new
  // tick and a start() there adds none.
  id_ =
      sched_.at(sched_.now64() + static_cast<std::uint64_t>(interval_ > 0 ? interval_ : 1), [this] {
        id_ = 0;
        arm();
        if (tick_) tick_();
      });
}

void FakeTimer::start() {
  // Starting a running timer does nothing, which keeps one pending tick at most.
  if (id_ == 0) arm();
}

void FakeTimer::stop() {
  if (id_ != 0) sched_.cancel(id_);
  id_ = 0;
}

// The toolkit holds a single window; a second call overwrites the same window's spec.
Window& FakeToolkit::createWindow(const WindowSpec& desc) {
  window_.desc = desc;
  window_.setCaption(desc.caption);
  window_.setBackColor(desc.back);
  return window_;
}

std::unique_ptr<Control> FakeToolkit::createControl(const ControlSpec& desc, Control* parent,
                                                    const std::string&) {
  // A null or non-fake parent gives a control without a parent for shown() and reachable().
  auto* p = dynamic_cast<FakeControl*>(parent);
  switch (desc.kind) {
    case ControlKind::Frame:
    case ControlKind::PictureBox:
      return std::make_unique<FakeContainer>(desc, p);
    case ControlKind::Label:
      return std::make_unique<FakeLabel>(desc, p);
    case ControlKind::Button:
      return std::make_unique<FakeButton>(desc, p);
    case ControlKind::ComboBox:
      return std::make_unique<FakeComboBox>(desc, p);
    case ControlKind::TextBox:
    case ControlKind::MultiLineText:
      return std::make_unique<FakeTextBox>(desc, p);
    case ControlKind::OptionButton:
      // Option buttons with the same parent and name share one vector in groups_; map references
      // stay valid, so each button may keep a reference to it.
      return std::make_unique<FakeOptionButton>(desc, p, groups_[desc.parent + "/" + desc.name]);
    case ControlKind::CheckBox:
      return std::make_unique<FakeCheckBox>(desc, p);
    case ControlKind::ImageBox:
      return std::make_unique<FakeImageBox>(desc, p);
    case ControlKind::Timer:
      return std::make_unique<FakeTimer>(desc, p, sched_);
  }
  return nullptr;
}

// ---- Serial port

PortOpenResult FakeSerialPort::open(int port_number, const LineSettings& s) {
  // Each attempt first closes the port and is counted, even when it fails; the close bumps the
  // generation, which drops replies still pending for the last opening.
  close();
  ++opens;
  PortOpenResult r;
  // Port n reports /dev/ttyS(n-1), for example port 3 gives /dev/ttyS2, unless names overrides it;
  // the device is reported even on failure.
  r.device = "/dev/ttyS" + std::to_string(port_number - 1);
  if (auto n = names.find(port_number); n != names.end()) r.device = n->second;
  // Checks run in this order, so a port listed in several sets reports missing before busy before
  // denied.
  if (!present.count(port_number)) {
    r.cause = PortOpenResult::Cause::Missing;
    return r;
  }
  if (busy.count(port_number)) {
    r.cause = PortOpenResult::Cause::Busy;
    return r;
  }
  if (denied.count(port_number)) {
    r.cause = PortOpenResult::Cause::PermissionDenied;
    return r;
  }
  open_ = true;
  opened_port = port_number;
  settings = s;
  in_.clear();
  ++generation_;
  r.ok = true;
  return r;
}

PortOpenResult FakeSerialPort::openDevice(const std::string& device, const LineSettings& s) {
  // "/dev/ttyS2" opens port 3 through open(); any other name, including one set in names, reports
  // missing.
  const std::string prefix = "/dev/ttyS";
  if (device.rfind(prefix, 0) == 0 && device.size() > prefix.size() &&
      device.find_first_not_of("0123456789", prefix.size()) == std::string::npos)
    return open(std::stoi(device.substr(prefix.size())) + 1, s);
  close();
  ++opens;
  PortOpenResult r;
  r.device = device;
  r.cause = PortOpenResult::Cause::Missing;
  return r;
}

bool FakeSerialPort::devicePresent(const std::string& device) const {
  // A port counts as present only under the name its open reports, so a named port is not found
  // under its ttyS name.
  for (int n : present) {
    auto name = names.find(n);
    if (device == (name != names.end() ? name->second : "/dev/ttyS" + std::to_string(n - 1)))
      return true;
  }
  return false;
}

void FakeSerialPort::arrive(const Bytes& data) {
  in_.insert(in_.end(), data.begin(), data.end());
  // Empty data appends nothing and raises no ready-read.
  if (ready_read_ && !data.empty()) ready_read_();
}

void FakeSerialPort::close() {
  open_ = false;
  in_.clear();
  ++generation_;
}

Bytes FakeSerialPort::input() {
  Bytes out;
  // A closed port yields nothing; swap hands over the whole buffer and leaves it empty.
  if (open_) out.swap(in_);
  return out;
}

bool FakeSerialPort::drain(std::uint32_t timeout_ms) {
  // Only a stuck port takes time: the full timeout passes on the virtual clock, and events due
  // meanwhile run.
  if (!stuck) return true;
  sched_.advance(timeout_ms);  // the bounded wait passes without the bytes leaving
  return false;
}

void FakeSerialPort::output(const Bytes& data) {
  // Writes to a closed port are neither recorded nor answered.
  if (!open_) return;
  written.insert(written.end(), data.begin(), data.end());
  // Each model reply is scheduled at its own delay and delivered only if the same opening is still
  // open; a reply marked hang_up delivers its bytes and then drops the line.
  const std::uint64_t gen = generation_;
  for (auto& e : model_.feed(data)) {
    sched_.at(sched_.now64() + e.delay_ms, [this, gen, e] {
      if (gen != generation_ || !open_) return;
      arrive(e.bytes);
      if (e.hang_up) hangUp();
    });
  }
}

void FakeSerialPort::inject(const Bytes& data, std::uint32_t delay_ms) {
  // Same generation rule as replies, so a later close or reopen drops injected bytes.
  const std::uint64_t gen = generation_;
  sched_.at(sched_.now64() + delay_ms, [this, gen, data] {
    if (gen == generation_ && open_) arrive(data);
  });
}

void FakeSerialPort::hangUp() {
  if (!open_) return;
  // close() bumps the generation, so pending replies are dropped; the lost notice runs at the next
  // pump, not inside the caller.
  close();
  // Reported from the event loop, like the real port's queued notice.
  sched_.at(sched_.now64(), [this] {
    if (lost_) lost_();
  });
}

// ---- Port watch

void FakePortWatch::look(const std::string& device, std::uint32_t delay_ms,
                         std::function<void(bool)> done) {
  // There is only one look at a time: a new look cancels the pending one.
  stop();
  id_ = sched_.at(sched_.now64() + delay_ms, [this, device, done = std::move(done)] {
    // id_ is cleared before done runs, so done may start the next look; the recorded time is when
    // the look ran.
    id_ = 0;
    looks.push_back({device, sched_.now64()});
    done(port_.devicePresent(device));
  });
}

void FakePortWatch::stop() {
  if (id_ != 0) sched_.cancel(id_);
  id_ = 0;
}

// ---- Dialogs

MsgAnswer FakeMessageBox::show(const std::string& text, MsgButtons buttons, MsgIcon icon,
                               const std::string& detail) {
  // Recorded before while_shown runs, so that callback already sees the box.
  shown.push_back({text, buttons, icon, detail});
  if (while_shown) while_shown();
  if (!answers.empty()) {
    MsgAnswer a = answers.front();
    answers.pop_front();
    return a;
  }
  // Without a script, the answer is Ok, No or Cancel, depending on the buttons.
  switch (buttons) {
    case MsgButtons::Ok:
      return MsgAnswer::Ok;
    case MsgButtons::YesNo:
      return MsgAnswer::No;
    case MsgButtons::YesNoCancel:
      return MsgAnswer::Cancel;
  }
  return MsgAnswer::Ok;
}

std::optional<std::string> FakeFileDialog::show(const FileDialogRequest& req) {
  requests.push_back(req);
  // Every request is recorded; an empty queue, or a scripted nullopt, means cancelled.
  if (results.empty()) return std::nullopt;
  auto r = results.front();
  results.pop_front();
  return r;
}

// ---- Files

TempFileSystem::TempFileSystem() {
  // create_directory returns false when the directory already exists, so a new random suffix is
  // tried until a fresh one is made; the user directory is only named here.
  std::random_device rd;
  auto base = std::filesystem::temp_directory_path();
  for (;;) {
    dir_ = base / ("qx-unit-" + std::to_string(::getpid()) + "-" + std::to_string(rd()));
    if (std::filesystem::create_directory(dir_)) break;
  }
  user_dir_ = dir_.string() + "-user";
}

TempFileSystem::~TempFileSystem() {
  std::error_code ec;
  // The error_code form stops cleanup failures from throwing out of the destructor.
  std::filesystem::remove_all(dir_, ec);
  std::filesystem::remove_all(user_dir_, ec);
}

std::string TempFileSystem::stateDir() {
  if (!read_only_program_dir) return programDir();
  std::filesystem::create_directories(user_dir_);
  return user_dir_.string();
}

std::optional<std::string> TempFileSystem::findFile(const std::string& path) {
  std::error_code ec;
  std::filesystem::path p(path);
  // Gives back only the file name; errors, non-files and names that start with a dot count as
  // absent.
  if (path.empty() || !std::filesystem::is_regular_file(p, ec)) return std::nullopt;
  std::string name = p.filename().string();
  if (!name.empty() && name[0] == '.') return std::nullopt;
  return name;
}

std::optional<std::string> TempFileSystem::readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

bool TempFileSystem::writeFileAtomic(const std::string& path, const std::string& contents) {
  if (fail_writes) return false;
  // Only files directly in the program directory are refused; paths in its subdirectories are
  // still written.
  if (read_only_program_dir && std::filesystem::path(path).parent_path() == dir_) return false;
  // The text goes to a side file that then replaces the target by rename, so readers never see
  // half-written contents.
  std::string tmp = path + ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out << contents;
    if (!out.flush()) return false;
  }
  std::error_code ec;
  std::filesystem::rename(tmp, path, ec);
  return !ec;
}

void TempFileSystem::write(const std::string& name, const std::string& contents) const {
  // Test helper; a failed write is ignored.
  std::ofstream(path(name), std::ios::binary | std::ios::trunc) << contents;
}

std::optional<std::string> TempFileSystem::read(const std::string& name) const {
  std::ifstream in(path(name), std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

}  // namespace qx::fake
