#include "net/telnet_codec.h"

#include <algorithm>
#include <cctype>
#include <initializer_list>
#include <iterator>

namespace qx::net {

void TelnetDecoder::feed(const std::uint8_t* p, std::size_t n, Bytes& data,
                         std::vector<TelnetEvent>& events) {
  // state_ survives across calls, so a command split between two reads resumes where the previous
  // call stopped.
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint8_t b = p[i];
    switch (state_) {
      case State::Data:
        if (b == kIac)
          state_ = State::Iac;
        else
          data.push_back(b);
        break;
      case State::Iac:
        // IAC IAC is an escaped 0xFF data byte, not a command.
        if (b == kIac) {
          data.push_back(kIac);
          state_ = State::Data;
        } else if (b == kWill || b == kWont || b == kDo || b == kDont) {
          verb_ = b;
          state_ = State::Verb;
        } else if (b == kSb) {
          state_ = State::SbOption;
        } else {
          // NOP, GA, AYT, a stray SE, or a byte no command has: none of it is data.
          events.push_back({TelnetEvent::Kind::Command, b, {}, false});
          state_ = State::Data;
        }
        break;
      case State::Verb: {
        TelnetEvent e;
        // verb_ was stored at the preceding verb byte; this byte is the option, so IAC WILL
        // COM-PORT-OPTION yields a Will event with option kOptComPort.
        e.kind = verb_ == kWill   ? TelnetEvent::Kind::Will
                 : verb_ == kWont ? TelnetEvent::Kind::Wont
                 : verb_ == kDo   ? TelnetEvent::Kind::Do
                                  : TelnetEvent::Kind::Dont;
        e.option = b;
        events.push_back(std::move(e));
        state_ = State::Data;
        break;
      }
      case State::SbOption:
        // The first byte after IAC SB names the option; sb_ restarts with an empty payload and a
        // cleared truncated flag.
        sb_ = TelnetEvent{TelnetEvent::Kind::Subnegotiation, b, {}, false};
        state_ = State::SbData;
        break;
      case State::SbData:
        if (b == kIac) {
          state_ = State::SbIac;
        } else if (sb_.payload.size() < kMaxSubnegotiation) {
          sb_.payload.push_back(b);
        } else {
          sb_.truncated = true;
        }
        break;
      case State::SbIac:
        if (b == kSe) {
          events.push_back(std::move(sb_));
          sb_ = {};
          state_ = State::Data;
        } else if (b == kIac) {
          // IAC IAC inside a subnegotiation is one literal 0xFF payload byte, under the same
          // bound.
          if (sb_.payload.size() < kMaxSubnegotiation)
            sb_.payload.push_back(kIac);
          else
            sb_.truncated = true;
          state_ = State::SbData;
        } else {
          // The subnegotiation never ended properly: drop it and read IAC <b> as a command.
          sb_ = {};
          state_ = State::Iac;
          // Rewinds so the loop reprocesses b in the Iac state. When i is 0 (the IAC arrived in
          // the previous call), the unsigned decrement wraps and the loop's ++i brings it back to
          // 0, which is well defined for size_t.
          --i;
        }
        break;
    }
  }
}

Bytes EscapeData(const Bytes& data) {
  Bytes out;
  // Reserves exactly the final size, one extra byte per 0xFF: {0x41, 0xFF} needs 2 + 1 = 3 bytes
  // and becomes {0x41, 0xFF, 0xFF}.
  out.reserve(data.size() + static_cast<std::size_t>(std::count(data.begin(), data.end(), kIac)));
  for (const std::uint8_t b : data) {
    out.push_back(b);
    if (b == kIac) out.push_back(kIac);
  }
  return out;
}

Bytes Negotiation(std::uint8_t verb, std::uint8_t option) { return {kIac, verb, option}; }

Bytes ComPortRequest(ComPortCommand command, const Bytes& value) {
  Bytes out{kIac, kSb, kOptComPort, static_cast<std::uint8_t>(command)};
  // The value is escaped so a 0xFF inside it cannot be read as the IAC of the closing IAC SE.
  const Bytes v = EscapeData(value);
  out.insert(out.end(), v.begin(), v.end());
  out.push_back(kIac);
  out.push_back(kSe);
  return out;
}

Bytes BaudValue(std::int32_t baud) {
  // Four bytes, most significant first: 115200 gives 00 01 C2 00. A negative baud is taken modulo
  // 2^32 by the unsigned cast.
  const auto u = static_cast<std::uint32_t>(baud);
  return {static_cast<std::uint8_t>(u >> 24), static_cast<std::uint8_t>(u >> 16),
          static_cast<std::uint8_t>(u >> 8), static_cast<std::uint8_t>(u)};
}

std::uint8_t ParityValue(Parity p) {
  switch (p) {
    case Parity::None:
      return 1;
    case Parity::Odd:
      return 2;
    case Parity::Even:
      return 3;
    case Parity::Mark:
      return 4;
    case Parity::Space:
      return 5;
  }
  // Reached only by a Parity value outside the listed cases; it is sent as None's value.
  return 1;
}

std::uint8_t StopsizeValue(StopBits s) {
  switch (s) {
    case StopBits::One:
      return 1;
    case StopBits::Two:
      return 2;
    case StopBits::OneAndHalf:
      return 3;
  }
  // Reached only by a StopBits value outside the listed cases; it is sent as One's value.
  return 1;
}

// Without com_port_control, setup starts at NotAsked, and neither the DONT branch nor
// comPortAnswer ever moves it from there.
TelnetClient::TelnetClient(bool com_port_control, const LineSettings& settings)
    : com_port_control_(com_port_control),
      settings_(settings),
      setup_(com_port_control ? Setup::Waiting : Setup::NotAsked) {}

// Options we agree to perform when the server sends DO; COM-PORT-OPTION only when the client was
// built to set the line.
bool TelnetClient::acceptsLocal(std::uint8_t option) const {
  return option == kOptBinary || option == kOptSuppressGoAhead ||
         (option == kOptComPort && com_port_control_);
}

bool TelnetClient::acceptsRemote(std::uint8_t option) const {
  // Some servers also offer COM-PORT-OPTION from their side; agreeing costs nothing.
  return option == kOptBinary || option == kOptSuppressGoAhead ||
         (option == kOptComPort && com_port_control_);
}

Bytes TelnetClient::start() {
  Bytes out;
  // Marking asked makes the server's reply count as the answer to this request rather than a new
  // offer, so it gets no reply of its own.
  const auto ask = [&out](std::uint8_t verb, std::uint8_t option, OptionState& st) {
    st.asked = true;
    const Bytes b = Negotiation(verb, option);
    out.insert(out.end(), b.begin(), b.end());
  };
  ask(kWill, kOptBinary, local_[kOptBinary]);
  ask(kDo, kOptBinary, remote_[kOptBinary]);
  // No WILL SUPPRESS-GO-AHEAD is sent, but acceptsLocal still agrees if the server asks for it
  // with DO.
  ask(kDo, kOptSuppressGoAhead, remote_[kOptSuppressGoAhead]);
  if (com_port_control_) ask(kWill, kOptComPort, local_[kOptComPort]);
  return out;
}

void TelnetClient::receive(const std::uint8_t* p, std::size_t n, Bytes& data, Bytes& reply) {
  // events_ is reused across calls and cleared first, so only this call's events are handled.
  events_.clear();
  decoder_.feed(p, n, data, events_);
  for (const TelnetEvent& e : events_) handle(e, reply);
}

void TelnetClient::handle(const TelnetEvent& e, Bytes& reply) {
  const auto send = [&reply](std::uint8_t verb, std::uint8_t option) {
    const Bytes b = Negotiation(verb, option);
    reply.insert(reply.end(), b.begin(), b.end());
  };
  const std::uint8_t opt = e.option;
  switch (e.kind) {
    case TelnetEvent::Kind::Will: {
      OptionState& st = remote_[opt];
      if (st.enabled) break;  // already on: a repeat needs no answer
      // Clearing asked means a later WILL, after a WONT, is treated as a fresh offer; answering a
      // confirmation here would invite another WILL.
      if (st.asked) {
        st = {true, false};  // the answer to our DO
      } else if (acceptsRemote(opt)) {
        st.enabled = true;
        send(kDo, opt);
      } else {
        send(kDont, opt);
      }
      break;
    }
    case TelnetEvent::Kind::Wont: {
      OptionState& st = remote_[opt];
      const bool was_on = st.enabled;
      const bool was_asked = st.asked;
      st = {};
      // WONT always turns the option off. A DONT goes back only when the option was on by the
      // server's own offer; a refusal of our DO, or a WONT for something already off, gets no
      // reply.
      if (was_on && !was_asked) send(kDont, opt);
      break;
    }
    case TelnetEvent::Kind::Do: {
      OptionState& st = local_[opt];
      if (st.enabled) break;
      if (st.asked) {
        st = {true, false};
      } else if (acceptsLocal(opt)) {
        st.enabled = true;
        send(kWill, opt);
      } else {
        send(kWont, opt);
        break;
      }
      // Reached both when this DO confirms our WILL and when we accept a fresh DO; a refused
      // option breaks above, so only an agreed COM-PORT-OPTION sends the settings.
      if (opt == kOptComPort) comPortAgreed(reply);
      break;
    }
    case TelnetEvent::Kind::Dont: {
      OptionState& st = local_[opt];
      const bool was_on = st.enabled;
      const bool was_asked = st.asked;
      st = {};
      if (was_on && !was_asked) send(kWont, opt);
      // Only a DONT while answers are still outstanding counts as a refusal; after Done or
      // Mismatch the state is kept.
      if (opt == kOptComPort && com_port_control_ && setup_ == Setup::Waiting) {
        setup_ = Setup::Refused;
        problem_ = "the server refused the COM port control option (RFC 2217)";
      }
      break;
    }
    case TelnetEvent::Kind::Subnegotiation:
      if (opt == kOptComPort) comPortAnswer(e);
      break;
    case TelnetEvent::Kind::Command:
      break;
  }
}

void TelnetClient::comPortAgreed(Bytes& reply) {
  // settings_sent_ lets the requests go out at most once per client, even if the option is turned
  // off and agreed again.
  if (!com_port_control_ || settings_sent_) return;
  settings_sent_ = true;
  const auto request = [&](ComPortCommand c, Bytes value) {
    const Bytes b = ComPortRequest(c, value);
    reply.insert(reply.end(), b.begin(), b.end());
    // expected_ is indexed by command number and has slots for 1..5 only, so the PurgeData answer
    // is never checked.
    if (c != ComPortCommand::PurgeData) expected_[static_cast<std::size_t>(c)] = std::move(value);
  };
  request(ComPortCommand::SetBaudrate, BaudValue(settings_.baud));
  request(ComPortCommand::SetDatasize, {static_cast<std::uint8_t>(settings_.data_bits)});
  request(ComPortCommand::SetParity, {ParityValue(settings_.parity)});
  request(ComPortCommand::SetStopsize, {StopsizeValue(settings_.stop_bits)});
  request(ComPortCommand::SetControl, {kControlNoFlow});
  // Bytes the server read from the line before this client came are no answer to it.
  request(ComPortCommand::PurgeData, {kPurgeReceiveBuffer});
}

void TelnetClient::comPortAnswer(const TelnetEvent& e) {
  // Once setup has left Waiting, every further answer is ignored, so the first mismatch is the one
  // reported.
  if (e.payload.empty() || setup_ != Setup::Waiting) return;
  // The byte is promoted to int, so a code below the offset gives a negative cmd instead of
  // wrapping; a server's SET-BAUDRATE answer, 101, gives cmd 1.
  const int cmd = e.payload[0] - kComPortServerOffset;
  if (cmd < 1 || cmd > 5) return;  // notifications, purge answers and the like
  auto& expected = expected_[static_cast<std::size_t>(cmd)];
  // A matched slot is reset below, so a repeated answer finds it empty.
  if (!expected) return;  // an answer to nothing asked, or a repeat
  const Bytes got(e.payload.begin() + 1, e.payload.end());
  // A truncated answer counts as a mismatch even when its kept bytes match.
  if (got != *expected || e.truncated) {
    static const char* const kNames[] = {"",       "baud rate", "data bits",
                                         "parity", "stop bits", "flow control"};
    std::string wanted;
    std::string answered;
    const auto number = [cmd](const Bytes& v) {
      // The baud value is rebuilt from four bytes, most significant first (00 01 C2 00 gives
      // 115200); the other commands expect one byte.
      if (cmd == 1 && v.size() == 4)
        return std::to_string((std::uint32_t{v[0]} << 24) | (std::uint32_t{v[1]} << 16) |
                              (std::uint32_t{v[2]} << 8) | v[3]);
      if (v.size() == 1) return std::to_string(v[0]);
      return std::string("a malformed value");
    };
    setup_ = Setup::Mismatch;
    problem_ = std::string("the server did not confirm the ") + kNames[cmd] + ": asked for " +
               number(*expected) + ", it answered " + number(got);
    return;
  }
  expected.reset();
  // Slot 0 is never filled, so Done comes once slots 1..5 have all been confirmed.
  if (std::none_of(expected_.begin(), expected_.end(), [](const auto& x) { return x.has_value(); }))
    setup_ = Setup::Done;
}

bool LooksLikePortUrl(const std::string& name) {
  std::string lower;
  for (const char c : name.substr(0, 14))
    lower.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  for (const char* scheme : {"tcp://", "rfc2217://", "tcp+tls://", "rfc2217+tls://"})
    if (lower.rfind(scheme, 0) == 0) return true;
  return false;
}

std::optional<PortUrl> ParsePortUrl(const std::string& name) {
  if (!LooksLikePortUrl(name)) return std::nullopt;
  PortUrl u;
  // LooksLikePortUrl matched a scheme ending in ://, so the first :// is the scheme's own and
  // scheme_end is never npos.
  const std::size_t scheme_end = name.find("://");
  std::string scheme;
  for (const char c : name.substr(0, scheme_end))
    scheme.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  // A scheme starting with tcp is raw TCP and any other is RFC 2217; a +tls suffix sets tls, so
  // rfc2217+tls gives Rfc2217 with TLS.
  u.kind = scheme.rfind("tcp", 0) == 0 ? PortUrl::Kind::RawTcp : PortUrl::Kind::Rfc2217;
  u.tls = scheme.size() > 4 && scheme.compare(scheme.size() - 4, 4, "+tls") == 0;
  std::string rest = name.substr(scheme_end + 3);
  if (!rest.empty() && rest.back() == '/') rest.pop_back();  // tcp://host:4001/
  std::string port_text;
  // Bracketed form: [::1]:4001 gives host ::1 and port text 4001; the closing bracket must be
  // followed directly by a colon.
  if (!rest.empty() && rest.front() == '[') {
    const std::size_t close = rest.find(']');
    if (close == std::string::npos || close + 1 >= rest.size() || rest[close + 1] != ':')
      return std::nullopt;
    u.host = rest.substr(1, close - 1);
    if (u.host.find(':') == std::string::npos) return std::nullopt;  // brackets are for IPv6
    port_text = rest.substr(close + 2);
  } else {
    // The last colon splits host from port, so a host still holding a colon (unbracketed IPv6) is
    // rejected.
    const std::size_t colon = rest.rfind(':');
    if (colon == std::string::npos) return std::nullopt;
    u.host = rest.substr(0, colon);
    if (u.host.find(':') != std::string::npos) return std::nullopt;  // IPv6 needs brackets
    port_text = rest.substr(colon + 1);
  }
  // At most five digits keeps the value below 100000, so the accumulation below cannot overflow
  // before the range check.
  if (u.host.empty() || port_text.empty() || port_text.size() > 5) return std::nullopt;
  for (const char c : u.host)
    if (static_cast<unsigned char>(c) <= ' ' || c == '/' || c == '@' || c == '[' || c == ']')
      return std::nullopt;
  unsigned long port = 0;
  for (const char c : port_text) {
    if (c < '0' || c > '9') return std::nullopt;
    port = port * 10 + static_cast<unsigned long>(c - '0');
  }
  if (port < 1 || port > 65535) return std::nullopt;
  u.port = static_cast<std::uint16_t>(port);
  return u;
}

std::string PrintableText(const Bytes& text, std::size_t max_len) {
  std::string out;
  for (const std::uint8_t b : text) {
    const char c = (b >= 0x20 && b < 0x7F) ? static_cast<char>(b) : ' ';
    // A blank is skipped at the start or after another blank, which drops leading blanks and folds
    // runs: "\r\nOK \r\n" yields "OK " and then "OK" after trimming.
    if (c == ' ' && (out.empty() || out.back() == ' ')) continue;
    // The length test comes after the blank test, so a skipped blank never stops the loop; a blank
    // kept at the limit is trimmed below, leaving fewer than max_len characters.
    if (out.size() >= max_len) break;
    out.push_back(c);
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

namespace {

std::string optionName(std::uint8_t option) {
  switch (option) {
    case kOptBinary:
      return "BINARY";
    case kOptEcho:
      return "ECHO";
    case kOptSuppressGoAhead:
      return "SUPPRESS-GO-AHEAD";
    case 5:
      return "STATUS";
    case 24:
      return "TERMINAL-TYPE";
    case 31:
      return "NAWS";
    case 34:
      return "LINEMODE";
    case kOptComPort:
      return "COM-PORT-OPTION";
    default:
      return "OPTION " + std::to_string(option);
  }
}

std::string commandName(std::uint8_t command) {
  static const char* const kNames[] = {"SE", "NOP", "DATA-MARK", "BREAK", "IP",
                                       "AO", "AYT", "EC",        "EL",    "GA"};
  // The table names kSe through kSe + 9 in order; any other byte is printed as its number.
  if (command >= kSe && command <= 249) return kNames[command - kSe];
  return "COMMAND " + std::to_string(command);
}

// Each byte from index from onward becomes a blank and two upper-case hex digits: {0x2C, 0x01}
// from 0 gives " 2C 01".
std::string hexBytes(const Bytes& bytes, std::size_t from) {
  static const char* kHex = "0123456789ABCDEF";
  std::string out;
  for (std::size_t i = from; i < bytes.size(); ++i) {
    out += ' ';
    out += kHex[bytes[i] >> 4];
    out += kHex[bytes[i] & 15];
  }
  return out;
}

// SB COM-PORT-OPTION: the command (a server's answer less its offset) and its value.
std::string describeComPort(const Bytes& p) {
  if (p.empty()) return "COM-PORT-OPTION (empty)";
  // Codes at or above the offset have it subtracted, so a server's answer reads as the request it
  // answers.
  const std::uint8_t command = p[0] >= kComPortServerOffset ? p[0] - kComPortServerOffset : p[0];
  static const char* const kNames[] = {
      "SIGNATURE",           "SET-BAUDRATE",       "SET-DATASIZE",       "SET-PARITY",
      "SET-STOPSIZE",        "SET-CONTROL",        "NOTIFY-LINESTATE",   "NOTIFY-MODEMSTATE",
      "FLOWCONTROL-SUSPEND", "FLOWCONTROL-RESUME", "SET-LINESTATE-MASK", "SET-MODEMSTATE-MASK",
      "PURGE-DATA"};
  // Commands past the table are shown by their raw first byte and the value in hex.
  if (command >= std::size(kNames))
    return "COM-PORT-OPTION " + std::to_string(p[0]) + hexBytes(p, 1);
  std::string out = kNames[command];
  // n counts value bytes; each case formats only its expected length and otherwise falls through
  // to the hex dump at the end.
  const std::size_t n = p.size() - 1;
  const auto one = [&](std::initializer_list<const char*> words) {
    // words[v] names value v; a value without a word is shown as its number.
    const std::uint8_t v = p[1];
    return v < words.size() ? std::string(*(words.begin() + v)) : std::to_string(v);
  };
  switch (static_cast<ComPortCommand>(command)) {
    case ComPortCommand::SetBaudrate:
      if (n == 4) {
        const std::uint32_t baud = (std::uint32_t{p[1]} << 24) | (std::uint32_t{p[2]} << 16) |
                                   (std::uint32_t{p[3]} << 8) | p[4];
        // A zero baud is shown as "?".
        return out + " " + (baud == 0 ? std::string("?") : std::to_string(baud));
      }
      break;
    case ComPortCommand::SetDatasize:
      if (n == 1) return out + " " + (p[1] == 0 ? std::string("?") : std::to_string(p[1]));
      break;
    case ComPortCommand::SetParity:
      if (n == 1) return out + " " + one({"?", "NONE", "ODD", "EVEN", "MARK", "SPACE"});
      break;
    case ComPortCommand::SetStopsize:
      if (n == 1) return out + " " + one({"?", "1", "2", "1.5"});
      break;
    case ComPortCommand::SetControl:
      if (n == 1) return out + " " + one({"?", "NO-FLOW-CONTROL", "XON/XOFF", "HARDWARE"});
      break;
    case ComPortCommand::PurgeData:
      if (n == 1) return out + " " + one({"?", "RECEIVE", "TRANSMIT", "BOTH"});
      break;
    default:
      // Command 0, SIGNATURE, carries text, shown quoted through PrintableText; other commands
      // without a case end in the hex dump.
      if (command == 0) return out + " \"" + PrintableText(Bytes(p.begin() + 1, p.end())) + "\"";
      break;
  }
  return out + hexBytes(p, 1);
}

}  // namespace

std::string DescribeTelnetEvent(const TelnetEvent& e) {
  std::string out;
  switch (e.kind) {
    case TelnetEvent::Kind::Will:
      return "WILL " + optionName(e.option);
    case TelnetEvent::Kind::Wont:
      return "WONT " + optionName(e.option);
    case TelnetEvent::Kind::Do:
      return "DO " + optionName(e.option);
    case TelnetEvent::Kind::Dont:
      return "DONT " + optionName(e.option);
    case TelnetEvent::Kind::Command:
      return commandName(e.option);
    case TelnetEvent::Kind::Subnegotiation:
      out = e.option == kOptComPort ? describeComPort(e.payload)
                                    : "SB " + optionName(e.option) + hexBytes(e.payload, 0);
      // A payload cut at kMaxSubnegotiation is marked "(cut)".
      return e.truncated ? out + " (cut)" : out;
  }
  return out;
}

std::vector<std::string> TelnetTrace::feed(const std::uint8_t* p, std::size_t n) {
  // Data bytes are decoded only to be discarded; the decoder keeps its state between calls, while
  // data and events start empty each time.
  Bytes data;
  std::vector<TelnetEvent> events;
  decoder_.feed(p, n, data, events);
  std::vector<std::string> out;
  out.reserve(events.size());
  for (const TelnetEvent& e : events) out.push_back(DescribeTelnetEvent(e));
  return out;
}

}  // namespace qx::net
