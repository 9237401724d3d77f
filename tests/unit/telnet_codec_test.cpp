/*
 * Tests the Telnet layer: a decoder that splits a byte stream into data and command events, data
 * escaping, a client that negotiates options and serial line settings with a server, a port URL
 * parser, a printable-text filter and a trace that names each command. The decoder and the trace
 * keep state between feed calls, so their tests feed each input whole, a byte at a time and cut at
 * every position, and expect the same output each way. Client tests go through ClientRun, which
 * starts from what start() returns, plays the server's bytes one at a time and collects both what
 * the client sent and the data it passed on.
 */
#include "net/telnet_codec.h"

#include <gtest/gtest.h>

namespace qx::net {
namespace {

using Kind = TelnetEvent::Kind;

// a is taken by value, so the left operand is left unchanged and expected byte sequences can be
// built by chaining +.
Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Gives the string's bytes with no terminator, e.g. "ab" gives {'a', 'b'}.
Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Gathers what one decoder produced over all its feed calls: data bytes and events, each in
// arrival order.
struct Decoded {
  Bytes data;
  std::vector<TelnetEvent> events;
};

// Feeds the input in pieces cut at the given positions.
Decoded decode(const Bytes& in, const std::vector<std::size_t>& cuts) {
  // One decoder for all pieces, so a command left open at the end of one piece is finished by the
  // next feed.
  TelnetDecoder d;
  Decoded out;
  std::size_t from = 0;
  for (std::size_t cut : cuts) {
    // cuts must be ascending and no larger than in.size(); e.g. cuts {2, 5} on 8 bytes feeds [0,
    // 2) and [2, 5) here, then [5, 8) below.
    d.feed(in.data() + from, cut - from, out.data, out.events);
    from = cut;
  }
  // The rest after the last cut, which is the whole input when cuts is empty.
  d.feed(in.data() + from, in.size() - from, out.data, out.events);
  return out;
}

// Every case is decoded whole, a byte at a time and cut in two at every position: a command
// split across reads must come out the same.
TEST(TelnetDecoder, SplitsDataFromCommandsWhereverTheInputIsCut) {
  struct Case {
    std::string name;
    Bytes in;
    Bytes data;
    std::vector<TelnetEvent> events;
  };
  // Must be longer than kMaxSubnegotiation, or the case below would show no truncation.
  const Bytes long_payload(200, 'x');
  const Case cases[] = {
      {"plain data", text("WP_Aspect]$\r"), text("WP_Aspect]$\r"), {}},
      {"doubled IAC is one data byte",
       {'a', kIac, kIac, 'b', kIac, kIac},
       {'a', kIac, 'b', kIac},
       {}},
      {"negotiations between data",
       {'a', kIac, kWill, 0, 'b', kIac, kWont, 1, kIac, kDo, 44, kIac, kDont, 3, 'c'},
       text("abc"),
       {{Kind::Will, 0, {}, false},
        {Kind::Wont, 1, {}, false},
        {Kind::Do, 44, {}, false},
        {Kind::Dont, 3, {}, false}}},
      {"subnegotiation with a doubled IAC inside",
       {'a', kIac, kSb, 44, 101, 0, 0, kIac, kIac, kIac, kSe, 'b'},
       text("ab"),
       {{Kind::Subnegotiation, 44, {101, 0, 0, kIac}, false}}},
      {"two-byte commands and unknown ones are no data",
       {'a', kIac, 241, kIac, 249, kIac, 'Q', kIac, kSe, 'b'},
       text("ab"),
       {{Kind::Command, 241, {}, false},
        {Kind::Command, 249, {}, false},
        {Kind::Command, 'Q', {}, false},
        {Kind::Command, kSe, {}, false}}},
      {"a subnegotiation cut short by a command is dropped",
       {kIac, kSb, 44, 101, 1, kIac, kWill, 0, 'z'},
       text("z"),
       {{Kind::Will, 0, {}, false}}},
      {"an over-long subnegotiation keeps its first bytes",
       Bytes{kIac, kSb, 44} + long_payload + Bytes{kIac, kSe, 'z'},
       text("z"),
       {{Kind::Subnegotiation, 44, Bytes(kMaxSubnegotiation, 'x'), true}}},
      {"an unfinished command at the end gives nothing",
       {'a', kIac, kSb, 44, 1, 2, kIac},
       text("a"),
       {}},
      {"IAC as the last byte", {'a', kIac}, text("a"), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts with one empty cut list, which feeds the whole input in a single call.
    std::vector<std::vector<std::size_t>> splits{{}};
    std::vector<std::size_t> every;
    // Cuts at 0 or at size would only add an empty piece. For 4 bytes this adds {1}, {2} and {3},
    // and then {1, 2, 3}, which feeds a byte at a time.
    for (std::size_t i = 1; i < c.in.size(); ++i) {
      splits.push_back({i});
      every.push_back(i);
    }
    splits.push_back(every);
    for (const auto& cuts : splits) {
      // For a one-byte input the last split is empty and is labelled "0 cuts"; for two bytes it is
      // {1} and reads "cut at 1".
      SCOPED_TRACE(cuts.size() == 1 ? "cut at " + std::to_string(cuts[0])
                                    : std::to_string(cuts.size()) + " cuts");
      const Decoded got = decode(c.in, cuts);
      EXPECT_EQ(got.data, c.data);
      EXPECT_EQ(got.events, c.events);
    }
  }
}

// 64 chunks of 65536 bytes (4 MiB) go into an open subnegotiation with no data and no event, yet
// the payload kept is held to kMaxSubnegotiation and flagged truncated once IAC SE arrives; the
// byte after SE is data again.
TEST(TelnetDecoder, ASubnegotiationThatNeverEndsSwallowsItsBytesWithinTheBound) {
  TelnetDecoder d;
  Decoded out;
  const Bytes start{kIac, kSb, 44};
  d.feed(start.data(), start.size(), out.data, out.events);
  const Bytes chunk(1 << 16, 'x');
  for (int i = 0; i < 64; ++i) d.feed(chunk.data(), chunk.size(), out.data, out.events);
  EXPECT_TRUE(out.data.empty());
  EXPECT_TRUE(out.events.empty());
  const Bytes end{kIac, kSe, 'k'};
  d.feed(end.data(), end.size(), out.data, out.events);
  ASSERT_EQ(out.events.size(), 1u);
  EXPECT_EQ(out.events[0].payload.size(), kMaxSubnegotiation);
  EXPECT_TRUE(out.events[0].truncated);
  EXPECT_EQ(out.data, text("k"));
}

// EscapeData doubles each IAC, so the wire is longer by the number of IAC bytes, and decoding it
// returns the data. The cases include empty input and CR NUL, which must pass through unchanged.
TEST(TelnetEscape, DataSurvivesEscapingAndDecoding) {
  const Bytes cases[] = {{}, {kIac}, {kIac, kIac}, {'a', kIac, 0, kSe, kSb, kIac}, {0x0D, 0x00}};
  for (const Bytes& data : cases) {
    const Bytes wire = EscapeData(data);
    EXPECT_EQ(wire.size(),
              data.size() + static_cast<std::size_t>(std::count(data.begin(), data.end(), kIac)));
    EXPECT_EQ(decode(wire, {}).data, data);
  }
}

// A server's side of the conversation, given as the bytes it sends in turn.
struct ClientRun {
  TelnetClient client;
  Bytes sent;  // everything the client sent
  Bytes data;  // data bytes it passed on

  // com_port chooses whether the client offers the COM port option, and s holds the line settings
  // it asks for; start()'s bytes are recorded as the first sent.
  ClientRun(bool com_port, LineSettings s = {}) : client(com_port, s) { sent = client.start(); }
  void server(const Bytes& b) {
    // A byte at a time: the client must not depend on how the socket cuts the stream.
    for (const std::uint8_t x : b) client.receive(&x, 1, data, sent);
  }
  // True when b appears as one contiguous run anywhere in sent.
  bool sentContains(const Bytes& b) const {
    return std::search(sent.begin(), sent.end(), b.begin(), b.end()) != sent.end();
  }
};

// Builds the server's reply to a COM port command: the command code plus kComPortServerOffset,
// then the escaped value, framed by IAC SB and IAC SE; e.g. the SetBaudrate reply carries code
// 101, as the trace test reads it.
Bytes answer(ComPortCommand c, Bytes value) {
  return Bytes{kIac, kSb, kOptComPort,
               static_cast<std::uint8_t>(static_cast<int>(c) + kComPortServerOffset)} +
         EscapeData(value) + Bytes{kIac, kSe};
}

// The five replies that confirm every setting in s, in the order they were asked: baud, data size,
// parity, stop size and control set to no flow control.
Bytes answersFor(const LineSettings& s) {
  return answer(ComPortCommand::SetBaudrate, BaudValue(s.baud)) +
         answer(ComPortCommand::SetDatasize, {static_cast<std::uint8_t>(s.data_bits)}) +
         answer(ComPortCommand::SetParity, {ParityValue(s.parity)}) +
         answer(ComPortCommand::SetStopsize, {StopsizeValue(s.stop_bits)}) +
         answer(ComPortCommand::SetControl, {kControlNoFlow});
}

// Without the COM port option the client asks only for binary both ways and suppressed go-ahead,
// never starts line setup, and refuses the option when the server asks for it.
TEST(TelnetClient, RawTelnetAsksForBinaryAndNoComPortOption) {
  ClientRun run(false);
  EXPECT_EQ(run.sent, Negotiation(kWill, kOptBinary) + Negotiation(kDo, kOptBinary) +
                          Negotiation(kDo, kOptSuppressGoAhead));
  EXPECT_EQ(run.client.setup(), TelnetClient::Setup::NotAsked);
  run.server(Negotiation(kDo, kOptComPort));
  EXPECT_TRUE(run.sentContains(Negotiation(kWont, kOptComPort)));
}

TEST(TelnetClient, LineSettingsGoOutOnceTheServerAgreesAndEachAnswerIsChecked) {
  const LineSettings asked{115200, Parity::None, 8, StopBits::One};
  LineSettings at_9600 = asked;
  at_9600.baud = 9600;
  LineSettings seven_bits = asked;
  seven_bits.data_bits = 7;
  struct Case {
    std::string name;
    Bytes server;
    TelnetClient::Setup setup;
    std::string problem;  // part of the problem text
  };
  // Done needs all five settings confirmed in any order. The raw values 1 for parity and stop size
  // must equal what ParityValue and StopsizeValue give for the asked None and One, or that case
  // would be a mismatch. Code 7 stands for a notification the client passes over, and a repeated
  // answer changes nothing.
  const Case cases[] = {
      {"no answer to the option", {}, TelnetClient::Setup::Waiting, ""},
      {"option agreed, no answers yet", Negotiation(kDo, kOptComPort), TelnetClient::Setup::Waiting,
       ""},
      {"every setting confirmed", Negotiation(kDo, kOptComPort) + answersFor(asked),
       TelnetClient::Setup::Done, ""},
      {"answers in another order, with a notification and a repeat between",
       Negotiation(kDo, kOptComPort) + answer(ComPortCommand::SetControl, {kControlNoFlow}) +
           answer(static_cast<ComPortCommand>(7), {0x30}) +
           answer(ComPortCommand::SetStopsize, {1}) + answer(ComPortCommand::SetStopsize, {1}) +
           answer(ComPortCommand::SetParity, {1}) + answer(ComPortCommand::SetDatasize, {8}) +
           answer(ComPortCommand::SetBaudrate, BaudValue(115200)),
       TelnetClient::Setup::Done, ""},
      {"baud rate kept at 9600", Negotiation(kDo, kOptComPort) + answersFor(at_9600),
       TelnetClient::Setup::Mismatch, "baud rate: asked for 115200, it answered 9600"},
      {"data bits not confirmed", Negotiation(kDo, kOptComPort) + answersFor(seven_bits),
       TelnetClient::Setup::Mismatch, "data bits: asked for 8, it answered 7"},
      {"baud answer of the wrong length",
       Negotiation(kDo, kOptComPort) + answer(ComPortCommand::SetBaudrate, {0x01, 0xC2}),
       TelnetClient::Setup::Mismatch, "a malformed value"},
      {"option refused", Negotiation(kDont, kOptComPort), TelnetClient::Setup::Refused,
       "refused the COM port control option"},
      {"answers before the option was agreed count for nothing", answersFor(asked),
       TelnetClient::Setup::Waiting, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClientRun run(true, asked);
    EXPECT_TRUE(run.sentContains(Negotiation(kWill, kOptComPort)));
    run.server(c.server);
    EXPECT_EQ(run.client.setup(), c.setup);
    // An empty expected problem matches any text, because find("") returns 0, so the cases without
    // a problem do not check that problem() is empty.
    EXPECT_NE(run.client.problem().find(c.problem), std::string::npos) << run.client.problem();
    // Negotiation and setup replies are never passed on as data.
    EXPECT_TRUE(run.data.empty());
    const Bytes baud_request = ComPortRequest(ComPortCommand::SetBaudrate, BaudValue(115200));
    // Only servers whose bytes begin with IAC DO agreed; a stream that opens with IAC SB or with
    // DONT did not.
    const bool agreed = c.server.size() >= 3 && c.server[1] == kDo;
    EXPECT_EQ(run.sentContains(baud_request), agreed) << "settings only after the server agreed";
  }
}

TEST(TelnetClient, SettingsHoldingFFAreEscapedBothWays) {
  const LineSettings s{0x0100FF, Parity::Even, 8, StopBits::Two};
  ClientRun run(true, s);
  run.server(Negotiation(kDo, kOptComPort));
  EXPECT_TRUE(
      run.sentContains({kIac, kSb, kOptComPort, 1, 0x00, 0x01, 0x00, kIac, kIac, kIac, kSe}));
  run.server(answersFor(s));
  EXPECT_EQ(run.client.setup(), TelnetClient::Setup::Done) << run.client.problem();
}

// Only a change of state is answered, so a server that repeats itself or confirms what the
// client asked for starts no loop; options the client does not take part in are refused.
TEST(TelnetClient, AnswersOnlyChangesAndRefusesUnknownOptions) {
  // Echo is refused both ways: WILL is answered DONT and DO is answered WONT. A WONT BINARY that
  // refuses the client's own DO goes unanswered, while a later WILL gets DO, and WILL followed by
  // WONT gets DONT.
  struct Case {
    std::string name;
    Bytes server;
    Bytes answered;  // what the client sends in return (after start())
  };
  const Case cases[] = {
      {"confirmations of what was asked",
       Negotiation(kWill, kOptBinary) + Negotiation(kDo, kOptBinary) +
           Negotiation(kWill, kOptSuppressGoAhead),
       {}},
      {"a confirmation repeated",
       Negotiation(kWill, kOptBinary) + Negotiation(kWill, kOptBinary),
       {}},
      {"echo offered and asked for", Negotiation(kWill, kOptEcho) + Negotiation(kDo, kOptEcho),
       Negotiation(kDont, kOptEcho) + Negotiation(kWont, kOptEcho)},
      {"an unknown option", Negotiation(kDo, 24) + Negotiation(kWill, 31),
       Negotiation(kWont, 24) + Negotiation(kDont, 31)},
      {"binary refused, then offered later",
       Negotiation(kWont, kOptBinary) + Negotiation(kWill, kOptBinary),
       Negotiation(kDo, kOptBinary)},
      {"binary on, then switched off",
       Negotiation(kWill, kOptBinary) + Negotiation(kWont, kOptBinary),
       Negotiation(kDont, kOptBinary)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClientRun run(false);
    // Marks the end of start()'s bytes, so only the replies to the server's bytes are compared.
    const std::size_t started = run.sent.size();
    // The trailing "ok" checks that data after the negotiations still reaches data.
    run.server(c.server + text("ok"));
    EXPECT_EQ(Bytes(run.sent.begin() + static_cast<long>(started), run.sent.end()), c.answered);
    EXPECT_EQ(run.data, text("ok"));
  }
}

TEST(PortUrl, Parses) {
  using K = PortUrl::Kind;
  struct Case {
    std::string in;
    bool looks;
    std::optional<PortUrl> url;
  };
  // The scheme is tcp or rfc2217 in any case, optionally with +tls, which sets tls, and a trailing
  // slash is allowed. An IPv6 host needs brackets and an IPv4 host must not have them. The port
  // must be digits from 1 to 65535, and user info and spaces are rejected. LooksLikePortUrl is
  // true for any such scheme even when the rest fails to parse.
  const Case cases[] = {
      {"tcp://127.0.0.1:4001", true, PortUrl{K::RawTcp, "127.0.0.1", 4001}},
      {"rfc2217://serial-box.local:7000", true, PortUrl{K::Rfc2217, "serial-box.local", 7000}},
      {"RFC2217://host:1/", true, PortUrl{K::Rfc2217, "host", 1}},
      {"tcp://[::1]:4001", true, PortUrl{K::RawTcp, "::1", 4001}},
      {"rfc2217+tls://box:4001", true, PortUrl{K::Rfc2217, "box", 4001, true}},
      {"TCP+TLS://[::1]:4002/", true, PortUrl{K::RawTcp, "::1", 4002, true}},
      {"tcp+tls://host", true, std::nullopt},
      {"tls://host:4001", false, std::nullopt},
      {"rfc2217+ssl://host:4001", false, std::nullopt},
      {"tcp://[fe80::1%eth0]:65535", true, PortUrl{K::RawTcp, "fe80::1%eth0", 65535}},
      {"tcp://::1:4001", true, std::nullopt},
      {"tcp://[127.0.0.1]:4001", true, std::nullopt},
      {"tcp://host", true, std::nullopt},
      {"tcp://host:", true, std::nullopt},
      {"tcp://:4001", true, std::nullopt},
      {"tcp://host:0", true, std::nullopt},
      {"tcp://host:65536", true, std::nullopt},
      {"tcp://host:40a1", true, std::nullopt},
      {"tcp://user@host:4001", true, std::nullopt},
      {"tcp://ho st:4001", true, std::nullopt},
      {"/dev/ttyUSB0", false, std::nullopt},
      {"telnet://host:23", false, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(LooksLikePortUrl(c.in), c.looks);
    const auto got = ParsePortUrl(c.in);
    // ASSERT stops the case before c.url is dereferenced when only one side has a value.
    ASSERT_EQ(got.has_value(), c.url.has_value());
    if (!got) continue;
    EXPECT_EQ(got->kind, c.url->kind);
    EXPECT_EQ(got->host, c.url->host);
    EXPECT_EQ(got->port, c.url->port);
    EXPECT_EQ(got->tls, c.url->tls);
  }
}

TEST(PrintableText, KeepsPrintableAsciiOnly) {
  // The trailing CR LF is dropped. Below, ESC becomes one space and the run BEL C3 A9 becomes one
  // more, so a run of unprintable bytes gives a single space; the second argument caps the length,
  // here at 10.
  EXPECT_EQ(PrintableText(text("Port already in use\r\n")), "Port already in use");
  EXPECT_EQ(PrintableText({'a', 0x1B, '[', '2', 'J', 0x07, 0xC3, 0xA9, 'b'}), "a [2J b");
  EXPECT_EQ(PrintableText(text(std::string(200, 'y')), 10), std::string(10, 'y'));
}

// --trace=telnet's words for each command, the same whether the stream comes whole or a byte
// at a time.
TEST(TelnetTrace, DescribesEachCommandWhereverTheStreamIsCut) {
  struct Case {
    Bytes in;
    std::vector<std::string> want;
  };
  // The payload is not escaped here, so a payload holding IAC must be given doubled, as the {111,
  // kIac, kIac} case does.
  const auto sb = [](std::uint8_t option, const Bytes& payload) {
    return Bytes{kIac, kSb, option} + payload + Bytes{kIac, kSe};
  };
  const std::vector<Case> cases = {
      {Negotiation(kWill, kOptComPort) + Negotiation(kDo, kOptBinary) +
           Negotiation(kWont, kOptEcho) + Negotiation(kDont, 77),
       {"WILL COM-PORT-OPTION", "DO BINARY", "WONT ECHO", "DONT OPTION 77"}},
      // Requests, and a server's answers (command + 100) read as what they answer.
      {ComPortRequest(ComPortCommand::SetBaudrate, BaudValue(115200)) +
           sb(kOptComPort, {101, 0x00, 0x01, 0xC2, 0x00}) + sb(kOptComPort, {102, 8}) +
           sb(kOptComPort, {103, 3}) + sb(kOptComPort, {104, 3}) + sb(kOptComPort, {105, 1}) +
           sb(kOptComPort, {112, 1}) + sb(kOptComPort, {101, 0, 0, 0, 0}),
       {"SET-BAUDRATE 115200", "SET-BAUDRATE 115200", "SET-DATASIZE 8", "SET-PARITY EVEN",
        "SET-STOPSIZE 1.5", "SET-CONTROL NO-FLOW-CONTROL", "PURGE-DATA RECEIVE", "SET-BAUDRATE ?"}},
      // A value holding FF goes escaped and is described whole.
      {ComPortRequest(ComPortCommand::SetBaudrate, {0x00, 0x00, 0x00, 0xFF}), {"SET-BAUDRATE 255"}},
      // Data, an escaped FF among it, says nothing; other commands and options by name or
      // number; a peer's text only as printable ASCII.
      {text("WP_Info[?]$\r") + Bytes{kIac, kIac, 'x', kIac, 241, kIac, 249, kIac, 200} +
           sb(kOptComPort, {100, 'P', 0x1B, 'Q'}) + sb(kOptComPort, {111, kIac, kIac}) +
           sb(kOptComPort, {170, 1, 2}) + sb(24, {1}) + sb(kOptComPort, {}),
       {"NOP", "GA", "COMMAND 200", "SIGNATURE \"P Q\"", "SET-MODEMSTATE-MASK FF",
        "COM-PORT-OPTION 170 01 02", "SB TERMINAL-TYPE 01", "COM-PORT-OPTION (empty)"}},
      // A value of the wrong length is shown in hex; a subnegotiation past the bound as cut.
      {sb(kOptComPort, {1, 0x01, 0x02}) + sb(kOptComPort, Bytes(kMaxSubnegotiation + 3, 3)),
       {"SET-BAUDRATE 01 02", "SET-PARITY" +
                                  [] {
                                    // The first payload byte, 3, is the SET-PARITY code, so
                                    // kMaxSubnegotiation - 1 value bytes follow in the kept
                                    // payload, each shown as " 03", with " (cut)" after them.
                                    std::string hex;
                                    for (std::size_t i = 1; i < kMaxSubnegotiation; ++i)
                                      hex += " 03";
                                    return hex;
                                  }() +
                                  " (cut)"}},
  };
  // One trace fed the whole input and one fed a byte at a time must give the same lines. The lines
  // from each call are appended in order, since a call that finishes no command returns none.
  for (const Case& c : cases) {
    TelnetTrace whole;
    EXPECT_EQ(whole.feed(c.in), c.want);
    TelnetTrace bytewise;
    std::vector<std::string> got;
    for (std::uint8_t b : c.in)
      for (std::string& line : bytewise.feed(&b, 1)) got.push_back(std::move(line));
    EXPECT_EQ(got, c.want);
  }
}

}  // namespace
}  // namespace qx::net
