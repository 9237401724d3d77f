#pragma once
// Asks whatever is at the end of a port for the receiver's firmware, with queries only, and says
// in words what answered. The Ports dialog's Test runs it on a port of its own.

#include <cstdint>
#include <string>

#include "link/transport.h"
#include "platform/services.h"

namespace qx {

struct ProbeOutcome {
  enum class Kind {
    Firmware,     // a receiver answered the firmware query
    NoReply,      // the port opened, nothing answered
    OtherDevice,  // bytes came that were no answer of a receiver
    CannotOpen,   // the port did not open
  } kind = Kind::NoReply;
  std::string receiver_fw;     // Firmware
  std::string transmitter_fw;  // Firmware, when the transmitter answered too
  PortOpenResult open;         // CannotOpen: why
  std::string noise;           // OtherDevice: what came, made printable
  // One line for the user: "Receiver firmware 1.02, transmitter 1.01", "No reply within
  // 0.5 s", "Another device is talking: ...", "Cannot open: the device does not exist".
  std::string text() const;
};

// Opens device (a path or an address) on port at the receiver's line settings, sends the
// receiver and transmitter firmware queries (nothing else), waits at most timeout_ms for each
// reply, and closes the port again.
ProbeOutcome ProbeFirmware(SerialPort& port, Clock& clock, EventPump& pump,
                           const std::string& device, std::uint32_t timeout_ms = 500);

}  // namespace qx
