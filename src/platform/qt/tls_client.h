#pragma once
// The TLS side of a +tls network port, without a socket of its own: ciphertext from the
// server goes in, ciphertext for the server comes out, and in between the handshake, the
// verification of the server and the records. OpenSSL is loaded when the first client is made.
//
// The server's certificate must chain to the trusted CA (ca.pem, else the system's trust
// store) and name the host of the address in its subjectAltName; TLS 1.2 or newer. A server
// that fails the verification stops the handshake before this side sends its certificate; the
// names are checked once more when the handshake is done, before any data. Every failure says
// which it was, in words.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "format/bytes.h"
#include "platform/qt/tls_files.h"
#include "platform/services.h"

// OpenSSL's types, as its headers declare them.
struct ssl_ctx_st;
struct ssl_st;
struct bio_st;
struct x509_st;

namespace qx::tls {

struct OpenSsl;

// A certificate as messages show it.
struct CertificateFacts {
  std::string subject, issuer;  // "CN=serial-server, O=Example", attributes by name
  std::vector<std::string> dns, emails;
  std::vector<Bytes> ips;             // 4 or 16 bytes each
  std::string not_before, not_after;  // "2026-12-14 07:00:00 UTC"
  // The subjectAltName in one line: "DNS:box.example, IP:192.0.2.7", or "no subjectAltName at
  // all".
  std::string names() const;
};

// Whether the certificate is made out for host (a name or an IP address) by its
// subjectAltName: IP entries for an address, DNS entries (a wildcard only as the whole
// left-most label, names compared without case) for a name. The subject's common name does
// not count.
bool MatchesHost(const CertificateFacts& cert, const std::string& host);

// What a failed connection was, and the facts behind it, one per line.
struct Failure {
  PortOpenResult::Cause cause = PortOpenResult::Cause::Other;
  std::string detail;
};

class TlsClient {
 public:
  // Loads OpenSSL and the files; null with why (TlsFiles) when a given file is missing, a
  // certificate file holds no certificate, the key is unsafe, protected by a passphrase or not
  // the certificate's, or (Other) when the library cannot be loaded.
  static std::unique_ptr<TlsClient> Create(const TlsPaths& paths, Failure& why);
  // The certificates of a PEM text (for checks of names without a connection).
  static std::optional<std::vector<CertificateFacts>> ReadCertificates(const std::string& pem,
                                                                       std::string& problem);
  ~TlsClient();
  TlsClient(const TlsClient&) = delete;
  TlsClient& operator=(const TlsClient&) = delete;

  // Begins the handshake with host (a name, sent as the server name, or an address): the
  // client's first flight is then in outgoing().
  void start(const std::string& host);
  // Ciphertext from the server, kept until advance() takes it.
  void received(const std::uint8_t* data, std::size_t n);
  // Ciphertext taken in and not yet turned into records or plaintext.
  std::size_t buffered() const;
  // Drives the handshake until it waits for the server; once it is done, appends up to room
  // bytes of the server's data to out.
  void advance(Bytes& out, std::size_t room);
  // Whether advance() could give more data without anything new from the server.
  bool hasPending() const;
  // Encrypts data for the server (after the handshake).
  void send(const std::uint8_t* data, std::size_t n);
  // The ciphertext to write to the server, taken.
  Bytes outgoing();

  bool handshakeDone() const { return done_; }
  bool failed() const { return failed_; }
  // The server ended the session (close_notify or a fatal alert) after the handshake.
  bool closed() const { return closed_; }

  // What a handshake that failed (or that the server cut off) was.
  Failure failure(bool connection_closed) const;
  // The server closed the connection after the handshake, before the port was ready and
  // without a word: with TLS 1.3 that is how a refused client certificate shows.
  Failure closedAfterHandshake() const;
  // The session in one line for a trace: "TLS 1.3, TLS_AES_256_GCM_SHA384, server
  // CN=serial-server, issued by CN=ca".
  std::string describe() const;

 private:
  TlsClient() = default;
  // The server refused the client certificate, or there was none to send: the files, what was
  // sent when name_sent, and what was said.
  Failure clientCertFailure(const std::string& said, bool name_sent) const;
  void noteError();

  std::shared_ptr<const OpenSsl> api_;
  ::ssl_ctx_st* ctx_ = nullptr;
  ::ssl_st* ssl_ = nullptr;
  ::bio_st* in_ = nullptr;   // ciphertext from the server (owned by ssl_)
  ::bio_st* out_ = nullptr;  // ciphertext for the server (owned by ssl_)
  std::string host_;
  std::string trusted_;  // the CA file, or "the system's trust store"
  bool client_cert_ = false;
  std::string cert_path_, key_path_;
  CertificateFacts own_;  // the client certificate, when there is one
  bool done_ = false, failed_ = false, closed_ = false;
  // The verification's verdict on the server: an X509_V_ERR code (0: none), and the server's
  // certificate.
  long verify_error_ = 0;
  bool name_mismatch_ = false;
  CertificateFacts server_;
  std::string words_;  // OpenSSL's first error of the failure, in words
};

}  // namespace qx::tls
