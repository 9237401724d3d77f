#pragma once
// TLS for the +tls network ports (QtCore and QtNetwork only, shared with the command-line tool):
// the certificate files, the checks made on them before connecting, and what a failed handshake
// means in words. Nothing here runs before a +tls port is opened, except the file checks of the
// ports listing, which parse nothing and so load no TLS library.

#include <QList>
#include <QSslConfiguration>
#include <QSslError>
#include <optional>
#include <string>
#include <vector>

#include "platform/services.h"

class QSslSocket;
class QSslCertificate;

namespace qx {

// The certificate files for +tls ports as given; an empty path stands for the default file of
// TlsConfigDir(): ca.pem, client.pem, client.key.
struct TlsFiles {
  std::string ca, cert, key;
};

// The files with the defaults filled in, and which of them were given.
struct TlsPaths {
  std::string ca, cert, key;
  bool ca_given = false, cert_given = false, key_given = false;
};
// config_home: as for TlsConfigDir (empty: from the environment).
TlsPaths ResolveTlsFiles(const TlsFiles& files, const std::string& config_home = {});

// Why a private key file may not be used, or nothing: readable or writable by others than its
// owner (as ssh refuses it), protected by a passphrase, or unreadable. Reads the file's head
// only; parses no key.
std::optional<std::string> KeyFileProblem(const std::string& path);

// One certificate file as the ports listing shows it.
struct TlsFileState {
  const char* role;  // "ca", "cert", "key"
  std::string path;
  bool given = false;    // named by an option, not the default
  bool present = false;  // the file exists
  bool readable = false;
  std::string use;  // what it means for a connection, in words
};
std::vector<TlsFileState> CheckTlsFiles(const TlsPaths& paths);

// What a +tls connection uses: TLS 1.2 or newer, the server verified against the CA file (or
// the system's trust store when there is none), the client certificate and key when both files
// are there.
struct TlsSetup {
  QSslConfiguration config;
  std::string trusted;  // "<path>" or "the system's trust store", for messages
  bool client_cert = false;
  std::string cert_path, key_path;
};
// Loads the files; on failure (a given file missing, a certificate file without a certificate, an
// unsafe or passphrase-protected key, a certificate without its key) says why in problem.
std::optional<TlsSetup> LoadTlsSetup(const TlsPaths& paths, std::string& problem);

// Whether the certificate is made out for host (a name or an IP address) by its
// subjectAltName: IP entries for an address, DNS entries (a wildcard only as the whole
// left-most label) for a name. The subject's common name does not count.
bool CertificateMatchesHost(const QSslCertificate& cert, const std::string& host);
// The names a certificate holds, for a message: "DNS:box.example, IP:192.0.2.7".
std::string CertificateNames(const QSslCertificate& cert);
// A certificate's subject or issuer in one line: "CN=serial-server, O=Example".
std::string SubjectLine(const QSslCertificate& cert);
std::string IssuerLine(const QSslCertificate& cert);

// The errors of a handshake that the tool accepts: a host name mismatch found by Qt where the
// certificate's subjectAltName matches by CertificateMatchesHost (Qt matches IP addresses and
// common names its own way). Every other error fails the connection.
QList<QSslError> AcceptableErrors(const QList<QSslError>& errors, const std::string& host);

// What a failed handshake was, from the verification errors, the socket's error and its words.
struct TlsFailure {
  PortOpenResult::Cause cause = PortOpenResult::Cause::Other;
  std::string detail;
};
TlsFailure ClassifyTlsFailure(const QList<QSslError>& errors, const QSslSocket& socket,
                              const std::string& host, const TlsSetup& setup);
// The server closed a connection whose handshake had finished, before the port was ready and
// without a word: with TLS 1.3 that is how a refused client certificate shows.
TlsFailure ClosedAfterHandshake(const TlsSetup& setup);
// A finished handshake whose certificate Qt accepted but whose subjectAltName does not name host.
TlsFailure NameMismatch(const QSslCertificate& cert, const std::string& host);

// The session in one line for a trace: "TLSv1.3 TLS_AES_256_GCM_SHA384, server CN=..., issued
// by CN=...".
std::string DescribeTlsSession(const QSslSocket& socket);

}  // namespace qx
