#pragma once
// Taking the window's link back after its port went away (an adapter pulled, a serial server
// gone): the device the link had open is looked for until it is back, and then opened again,
// sending nothing. A local device is looked at twice a second (one stat each); a serial server
// is tried at growing intervals. The watch ends when the port is open again, after ten minutes,
// or when the user takes the link in hand (another COM port, Disconnect, a Connect that opens).

#include <cstdint>
#include <functional>
#include <string>

#include "link/transport.h"
#include "platform/form.h"
#include "platform/services.h"

namespace qx {

struct ReturnTiming {
  std::uint32_t give_up_ms = 10 * 60 * 1000;
  std::uint32_t local_ms = 500;  // a device path: the time between two looks
  // A serial server: the first look after first_network_ms, each later one after twice the time
  // before it, at most network_cap_ms while the server has been away less than patient_after_ms
  // (one back within a minute is taken within a few seconds), at most late_cap_ms after that.
  std::uint32_t first_network_ms = 500;
  std::uint32_t network_cap_ms = 4000;
  std::uint32_t patient_after_ms = 60 * 1000;
  std::uint32_t late_cap_ms = 15000;
};

// The time before the next look: previous_ms is the time before the last one (0: no look yet),
// away_ms how long the port has been away.
std::uint32_t NextLookDelay(const ReturnTiming& t, bool network, std::uint32_t previous_ms,
                            std::uint32_t away_ms);

// Looks for a lost device until it is back and reopen takes it. Toolkit-free: the looks go
// through the platform's PortWatch, the time through its Clock.
class ReturnWatch {
 public:
  ReturnWatch(PortWatch& watch, Clock& clock, ReturnTiming timing = {});
  ReturnWatch(const ReturnWatch&) = delete;
  ReturnWatch& operator=(const ReturnWatch&) = delete;
  ~ReturnWatch() { stop(); }

  // Looks for device (as its open named it: a path, or a serial server's address). reopen runs
  // each time it is there: true ends the watch (the port is open again), false looks on.
  // gave_up runs when the time is over.
  void start(const std::string& device, std::function<bool()> reopen,
             std::function<void()> gave_up);
  void stop();
  bool active() const { return active_; }

 private:
  void next();

  PortWatch& watch_;
  Clock& clock_;
  ReturnTiming timing_;
  bool active_ = false;
  bool network_ = false;
  std::string device_;
  std::uint32_t since_ = 0;
  std::uint32_t delay_ = 0;
  std::uint64_t generation_ = 0;  // a start or stop inside reopen leaves the new watch alone
  std::function<bool()> reopen_;
  std::function<void()> gave_up_;
};

// The window's side: remembers what the link opened, announces the loss and the return in the
// notice label lab_link_notice (an alert for screen readers, no box), and reopens the same COM
// port through the window's transport.
class LinkReturn {
 public:
  // reopened: the link is open again (the caller shows it as a Connect does).
  LinkReturn(Form& form, Services& services, Transport& transport, std::function<void()> reopened,
             ReturnTiming timing = {});

  // The link was opened on COM com_port; device as its open named it.
  void opened(int com_port, const std::string& device);
  // The open link's port went away: announced, and watched for.
  void lost();
  // The user took the link in hand, or the window shuts down: no more watching, no notice.
  void stop();
  // A Connect to COM com_port failed while its lost port was watched for (stopped for the
  // Connect): the watch starts again, for another 10 minutes, without a new notice.
  void resume(int com_port);
  bool watching() const { return watch_.active(); }

 private:
  void watch();
  bool reopen();
  void announce(const std::string& text);

  Transport& transport_;
  Label& notice_;
  std::function<void()> reopened_;
  ReturnWatch watch_;
  int com_port_ = 0;
  std::string device_;
};

}  // namespace qx
