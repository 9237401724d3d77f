// The Telnet / RFC 2217 codec on any byte stream from a server.
//
// Input layout: byte 0 chooses raw Telnet (even) or COM port control (odd); byte 1 is the length
// of the first piece the stream is cut into, and each later piece is one longer than the one
// before, modulo 32 (0 means one byte); the rest is what the server sends.
//
// Checks: the data bytes equal those of a reference reading of the whole stream at once
// (written separately: it looks ahead instead of keeping a state), so a cut never changes the
// result and no command byte reaches the data; every subnegotiation kept stays within the bound;
// data escaped and decoded again comes back unchanged; the client's replies are whole Telnet
// commands, at most one per negotiation received plus the settings it sends once; its setup
// state, once decided, never changes again.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz_support.h"
#include "net/telnet_codec.h"

namespace {

using qx::Bytes;
using namespace qx::net;

// The data bytes of a whole Telnet stream: an unfinished command at the end gives nothing.
Bytes referenceData(const Bytes& in) {
  Bytes out;
  std::size_t i = 0;
  const std::size_t n = in.size();
  while (i < n) {
    if (in[i] != kIac) {
      out.push_back(in[i++]);
      continue;
    }
    if (i + 1 >= n) break;
    const std::uint8_t c = in[i + 1];
    if (c == kIac) {
      out.push_back(kIac);
      i += 2;
    } else if (c >= kWill && c <= kDont) {
      i += 3;
    } else if (c == kSb) {
      // The option byte, then everything up to IAC SE; IAC IAC is payload; IAC and anything
      // else ends it there and is read again as a command.
      std::size_t j = i + 3;
      for (;;) {
        if (j >= n) return out;
        if (in[j] != kIac) {
          ++j;
          continue;
        }
        if (j + 1 >= n) return out;
        if (in[j + 1] == kIac) {
          j += 2;
          continue;
        }
        if (in[j + 1] == kSe) j += 2;
        break;
      }
      if (i + 2 >= n) return out;
      i = j;
    } else {
      i += 2;
    }
  }
  return out;
}

// The client's output must be a sequence of IAC WILL/WONT/DO/DONT x and COM-PORT-OPTION
// subnegotiations; returns how many negotiations it holds.
std::size_t countNegotiations(const Bytes& out) {
  std::size_t count = 0;
  std::size_t i = 0;
  while (i < out.size()) {
    QX_FUZZ_CHECK(out[i] == kIac && i + 1 < out.size());
    const std::uint8_t c = out[i + 1];
    if (c >= kWill && c <= kDont) {
      QX_FUZZ_CHECK(i + 2 < out.size());
      ++count;
      i += 3;
      continue;
    }
    QX_FUZZ_CHECK(c == kSb && i + 2 < out.size() && out[i + 2] == kOptComPort);
    std::size_t j = i + 3;
    while (true) {
      QX_FUZZ_CHECK(j + 1 < out.size() || (j < out.size() && out[j] != kIac));
      if (out[j] == kIac && out[j + 1] == kSe) break;
      j += out[j] == kIac ? 2 : 1;
      QX_FUZZ_CHECK(j < out.size());
    }
    i = j + 2;
  }
  return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  qx::fuzz::Input in(data, size);
  const bool com_port = in.byte() & 1;
  std::size_t piece = in.byte() % 32;
  const std::string rest = in.take(in.left());
  const Bytes stream(rest.begin(), rest.end());

  // The decoder alone, in pieces.
  TelnetDecoder decoder;
  Bytes decoded;
  std::vector<TelnetEvent> events;
  // The client, in the same pieces.
  TelnetClient client(com_port, qx::LineSettings{});
  Bytes client_data;
  Bytes replies = client.start();
  countNegotiations(replies);
  std::size_t negotiations_in = 0;
  bool settings_seen = false;
  TelnetClient::Setup decided = TelnetClient::Setup::Waiting;

  std::size_t pos = 0;
  while (pos < stream.size()) {
    const std::size_t len = std::min(std::max<std::size_t>(piece, 1), stream.size() - pos);
    const std::size_t events_before = events.size();
    decoder.feed(stream.data() + pos, len, decoded, events);
    for (std::size_t e = events_before; e < events.size(); ++e) {
      QX_FUZZ_CHECK(events[e].payload.size() <= kMaxSubnegotiation);
      if (events[e].kind != TelnetEvent::Kind::Subnegotiation &&
          events[e].kind != TelnetEvent::Kind::Command)
        ++negotiations_in;
    }
    Bytes reply;
    client.receive(stream.data() + pos, len, client_data, reply);
    for (std::size_t k = 0; k + 1 < reply.size(); ++k)
      if (reply[k] == kIac && reply[k + 1] == kSb) settings_seen = true;
    replies.insert(replies.end(), reply.begin(), reply.end());

    const TelnetClient::Setup now = client.setup();
    if (!com_port) QX_FUZZ_CHECK(now == TelnetClient::Setup::NotAsked);
    if (decided != TelnetClient::Setup::Waiting) QX_FUZZ_CHECK(now == decided);
    decided = now;
    if (now == TelnetClient::Setup::Refused || now == TelnetClient::Setup::Mismatch)
      QX_FUZZ_CHECK(!client.problem().empty());

    pos += len;
    piece = (piece + 1) % 32;
  }

  QX_FUZZ_CHECK(decoded == referenceData(stream));
  QX_FUZZ_CHECK(client_data == decoded);
  if (client.setup() == TelnetClient::Setup::Done) QX_FUZZ_CHECK(settings_seen);

  // start() sends at most four requests; afterwards one answer per negotiation received.
  const std::size_t out = countNegotiations(replies);
  QX_FUZZ_CHECK(out <= 4 + negotiations_in);

  Bytes round;
  std::vector<TelnetEvent> none;
  TelnetDecoder again;
  again.feed(EscapeData(decoded).data(), EscapeData(decoded).size(), round, none);
  QX_FUZZ_CHECK(round == decoded && none.empty());
  return 0;
}
