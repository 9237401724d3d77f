#pragma once
// Telnet for serial servers on the network, with the COM Port Control option (RFC 2217) that
// carries the line settings. Toolkit-free and without I/O: bytes in, data bytes and events
// out; data out, escaped bytes out. The network port feeds it whatever the socket delivers.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "format/bytes.h"
#include "format/line_settings.h"

namespace qx::net {

// Telnet command bytes (RFC 854).
inline constexpr std::uint8_t kIac = 255;
inline constexpr std::uint8_t kDont = 254;
inline constexpr std::uint8_t kDo = 253;
inline constexpr std::uint8_t kWont = 252;
inline constexpr std::uint8_t kWill = 251;
inline constexpr std::uint8_t kSb = 250;
inline constexpr std::uint8_t kSe = 240;

// Options the client takes part in.
inline constexpr std::uint8_t kOptBinary = 0;
inline constexpr std::uint8_t kOptEcho = 1;
inline constexpr std::uint8_t kOptSuppressGoAhead = 3;
inline constexpr std::uint8_t kOptComPort = 44;

// COM-PORT-OPTION commands, client to server; the server's answer carries the same command
// plus kComPortServerOffset.
enum class ComPortCommand : std::uint8_t {
  SetBaudrate = 1,
  SetDatasize = 2,
  SetParity = 3,
  SetStopsize = 4,
  SetControl = 5,
  PurgeData = 12,
};
inline constexpr std::uint8_t kComPortServerOffset = 100;
// SET-CONTROL value: no flow control (outbound, which also sets inbound on most servers).
inline constexpr std::uint8_t kControlNoFlow = 1;
// PURGE-DATA value: the server's receive buffer (bytes from the serial line not yet sent).
inline constexpr std::uint8_t kPurgeReceiveBuffer = 1;

// A subnegotiation keeps at most this many payload bytes; the rest is dropped until it ends
// (the longest answer the client needs is 5 bytes).
inline constexpr std::size_t kMaxSubnegotiation = 64;

// Something the peer said that is not data.
struct TelnetEvent {
  enum class Kind {
    Will,            // option: WILL <option>
    Wont,            // WONT <option>
    Do,              // DO <option>
    Dont,            // DONT <option>
    Subnegotiation,  // SB <option> payload SE; truncated when the payload passed the bound
    Command,         // any other two-byte command (NOP, GA, AYT, ...): option holds its byte
  };
  Kind kind = Kind::Command;
  std::uint8_t option = 0;
  Bytes payload;
  bool truncated = false;
  friend bool operator==(const TelnetEvent&, const TelnetEvent&) = default;
};

// Splits a received Telnet stream into data bytes and events. Keeps its state between calls, so
// a command cut across two reads is recognised whole; a command never reaches the data. An
// IAC inside a subnegotiation followed by anything but SE or IAC ends the subnegotiation
// unfinished (dropped) and is read as a command of its own.
class TelnetDecoder {
 public:
  void feed(const std::uint8_t* p, std::size_t n, Bytes& data, std::vector<TelnetEvent>& events);
  void reset() { *this = TelnetDecoder{}; }

 private:
  enum class State { Data, Iac, Verb, SbOption, SbData, SbIac };
  State state_ = State::Data;
  std::uint8_t verb_ = 0;
  TelnetEvent sb_;
};

// Data bytes as Telnet carries them: every 0xFF doubled.
Bytes EscapeData(const Bytes& data);
// IAC <verb> <option>.
Bytes Negotiation(std::uint8_t verb, std::uint8_t option);
// IAC SB COM-PORT-OPTION <command> <value, escaped> IAC SE.
Bytes ComPortRequest(ComPortCommand command, const Bytes& value);

// The client side of a connection to a serial server. Negotiates BINARY both ways and
// suppress-go-ahead, refuses every other option the server offers or asks for (ECHO included:
// the receiver's replies must not come back mixed with what was sent), and with com_port_control
// asks for COM-PORT-OPTION, sends the line settings once the server agrees, and checks each
// answer against what was asked. Answers to options follow RFC 1143's rule of never answering a
// confirmation, so no negotiation loops.
class TelnetClient {
 public:
  enum class Setup {
    NotAsked,  // raw Telnet without line settings
    Waiting,   // option or answers still outstanding
    Done,      // every setting confirmed as asked
    Refused,   // the server will not do COM-PORT-OPTION
    Mismatch,  // the server answered a setting with another value
  };

  TelnetClient(bool com_port_control, const LineSettings& settings);

  // What to send once connected.
  Bytes start();
  // Feeds received bytes: data bytes are appended to data, bytes to send back to reply.
  void receive(const std::uint8_t* p, std::size_t n, Bytes& data, Bytes& reply);
  // Data to send, escaped.
  Bytes encode(const Bytes& data) const { return EscapeData(data); }

  Setup setup() const { return setup_; }
  // What went wrong with the line settings, in words for the port error details.
  const std::string& problem() const { return problem_; }

 private:
  struct OptionState {
    bool enabled = false;
    bool asked = false;  // we sent the request and wait for its answer
  };
  void handle(const TelnetEvent& e, Bytes& reply);
  void comPortAgreed(Bytes& reply);
  void comPortAnswer(const TelnetEvent& e);
  bool acceptsLocal(std::uint8_t option) const;
  bool acceptsRemote(std::uint8_t option) const;

  bool com_port_control_;
  LineSettings settings_;
  TelnetDecoder decoder_;
  std::array<OptionState, 256> local_{};   // what we do (WILL/WONT)
  std::array<OptionState, 256> remote_{};  // what the server does (DO/DONT)
  Setup setup_;
  bool settings_sent_ = false;
  std::array<std::optional<Bytes>, 6> expected_{};  // by command 1..5: the value asked
  std::string problem_;
  std::vector<TelnetEvent> events_;
};

// Value bytes of the COM-PORT-OPTION requests for these settings.
Bytes BaudValue(std::int32_t baud);
std::uint8_t ParityValue(Parity p);
std::uint8_t StopsizeValue(StopBits s);

// A port given by address: tcp://HOST:PORT or rfc2217://HOST:PORT, HOST a name, an IPv4
// address or a bracketed IPv6 address; tcp+tls:// and rfc2217+tls:// carry the same inside TLS.
struct PortUrl {
  enum class Kind { RawTcp, Rfc2217 } kind = Kind::RawTcp;
  std::string host;  // without brackets
  std::uint16_t port = 0;
  bool tls = false;  // a +tls scheme
};
// True when the name begins with one of the schemes above (case-insensitive): such a name is
// meant as an address, valid or not.
bool LooksLikePortUrl(const std::string& name);
std::optional<PortUrl> ParsePortUrl(const std::string& name);

// A Telnet command in words, for a trace: "WILL COM-PORT-OPTION", "DO BINARY", a COM port
// control subnegotiation as its command and value ("SET-BAUDRATE 115200", "SET-PARITY NONE";
// a server's answer reads as the request it answers). Only printable ASCII.
std::string DescribeTelnetEvent(const TelnetEvent& e);

// Finds the Telnet commands in one direction of a connection, as sent or received, and
// describes each; data bytes (an escaped 0xFF included) are passed over. Keeps its state
// between calls, like the decoder it runs.
class TelnetTrace {
 public:
  std::vector<std::string> feed(const std::uint8_t* p, std::size_t n);
  std::vector<std::string> feed(const Bytes& bytes) { return feed(bytes.data(), bytes.size()); }

 private:
  TelnetDecoder decoder_;
};

// Text a peer sent, fit to show in a message or on a terminal: printable ASCII kept, line
// ends and other bytes replaced by a blank, runs of blanks made one, cut to max_len.
std::string PrintableText(const Bytes& text, std::size_t max_len = 80);

}  // namespace qx::net
