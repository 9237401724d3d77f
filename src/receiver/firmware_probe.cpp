/*
 * Probes a port for a receiver and turns the result into one line of text. ProbeFirmware opens a
 * Transport on the device and queries the firmware rows of the settings table. It gathers bytes
 * that were no proper answer, sorts the outcome into one of four kinds and closes the port.
 * ProbeOutcome::text renders that kind, with causeText for open failures and printable for stray
 * bytes.
 */
#include "receiver/firmware_probe.h"

#include <cstdio>

#include "receiver/settings_table.h"
#include "receiver/vocabulary.h"

namespace qx {

namespace {

// Bytes from a peer as text safe to show: printable ASCII as it is, other bytes as \xNN.
std::string printable(const std::string& bytes) {
  std::string out;
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    if (b >= 32 && b < 127) {
      out += c;
    } else {
      char hex[5];
      // Five bytes hold the four characters of an escape such as "\x0D" plus the terminator.
      std::snprintf(hex, sizeof hex, "\\x%02X", b);
      out += hex;
    }
  }
  return out;
}

std::string causeText(const PortOpenResult& r) {
  using C = PortOpenResult::Cause;
  switch (r.cause) {
    case C::Missing:
      return "the device does not exist";
    case C::PermissionDenied:
      // When no group is named, the text falls back to dialout.
      return "permission denied (join the group " +
             (r.group.empty() ? std::string("dialout") : r.group) + ")";
    case C::Busy:
      return "the port is busy: another program (or this window's link) has it open";
    case C::Refused:
      return "the connection was refused";
    case C::HostNotFound:
      return "the host name is unknown";
    case C::TimedOut:
      return "the server did not answer in time";
    case C::Protocol:
      return "the server refused the line settings or speaks no RFC 2217";
    case C::NoUart:
      return "no UART behind this port";
    case C::Flood:
      return r.detail;  // the reason, with the bytes counted and the time
    case C::TlsFiles:
      return "a TLS certificate or key file cannot be used: " + r.detail;
    case C::TlsUntrusted:
      return "the server's TLS certificate is not trusted";
    case C::TlsNameMismatch:
      return "the server's TLS certificate is made out for another name";
    case C::TlsExpired:
      return "the server's TLS certificate is expired or not yet valid";
    case C::TlsClientCertMissing:
      return "the server demands a client certificate and none is configured";
    case C::TlsClientCertRefused:
      return "the server refused the client certificate";
    case C::TlsNotSpoken:
      return "the server does not speak TLS";
    case C::TlsTimedOut:
      return "the TLS handshake timed out";
    // Other and None use the detail, or a generic line when the detail is empty.
    case C::Other:
    case C::None:
      break;
  }
  return r.detail.empty() ? std::string("the port could not be opened") : r.detail;
}

}  // namespace

std::string ProbeOutcome::text() const {
  switch (kind) {
    case Kind::Firmware:
      return "Receiver firmware " + receiver_fw +
             (transmitter_fw.empty() ? std::string() : ", transmitter " + transmitter_fw);
    case Kind::NoReply:
      return "No reply: the port opened, but no receiver answered";
    case Kind::OtherDevice:
      return "Another device is talking there, not a receiver: " + noise;
    case Kind::CannotOpen:
      // CannotOpen leaves the switch so its text comes from causeText.
      break;
  }
  return "Cannot open: " + causeText(open);
}

ProbeOutcome ProbeFirmware(SerialPort& port, Clock& clock, EventPump& pump,
                           const std::string& device, std::uint32_t timeout_ms) {
  ProbeOutcome out;
  Transport transport(port, clock, pump, TransportTiming::Timeout(timeout_ms));
  out.open = transport.openDevice(device);
  if (!out.open.ok) {
    out.kind = ProbeOutcome::Kind::CannotOpen;
    // The transport is closed on this early return as well as on the normal path.
    transport.close();
    return out;
  }
  std::string noise;
  const auto ask = [&](const char* key) -> std::string {
    const Setting* row = FindSettingByKey(key);
    // A key absent from the settings table counts as no answer and adds no noise.
    if (!row) return {};
    const std::string word(row->word);
    const Reply r = transport.transact(QueryLine(word), Expect{word, false});
    // A reply whose value cannot be taken reads as empty and is treated like no answer.
    if (r.ok()) return QueryReplyValue(word, r.text).value_or("");
    // A reply for another word contributes that word's text; any other failure contributes its
    // stray bytes.
    noise += r.status == Reply::Status::WrongWord ? r.other : r.noise;
    return {};
  };
  out.receiver_fw = ask("lab_fw_ver_rx");
  if (!out.receiver_fw.empty()) {
    out.kind = ProbeOutcome::Kind::Firmware;
    // The transmitter is asked only after the receiver answered; if it fails, the outcome stays
    // Firmware.
    out.transmitter_fw = ask("lab_fw_ver_tx");
  } else if (!noise.empty()) {
    out.kind = ProbeOutcome::Kind::OtherDevice;
    // At most 40 raw bytes are kept before escaping, so the shown text can reach 160 characters.
    out.noise = printable(noise.substr(0, 40));
  }
  transport.close();
  return out;
}

}  // namespace qx
