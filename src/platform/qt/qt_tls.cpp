#include "platform/qt/qt_tls.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QDateTime>
#include <QFile>
#include <QHostAddress>
#include <QSslCertificate>
#include <QSslCipher>
#include <QSslKey>
#include <QSslSocket>
#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/qt/qt_paths.h"
#include "platform/qt/qt_text.h"

namespace qx {

namespace {

using Cause = PortOpenResult::Cause;

bool exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

bool readable(const std::string& path) { return ::access(path.c_str(), R_OK) == 0; }

// The whole of a small file, or nothing with the reason in problem.
std::optional<QByteArray> readSmall(const std::string& path, std::string& problem) {
  QFile f(qtc::path(path));
  if (!f.open(QIODevice::ReadOnly)) {
    problem = "cannot read " + path + ": " + f.errorString().toStdString();
    return std::nullopt;
  }
  return f.read(1 << 20);
}

bool protectedByPassphrase(const QByteArray& pem) {
  return pem.contains("-----BEGIN ENCRYPTED PRIVATE KEY-----") ||
         pem.contains("Proc-Type: 4,ENCRYPTED");
}

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

bool hasAny(const std::string& text, std::initializer_list<const char*> words) {
  for (const char* w : words)
    if (text.find(w) != std::string::npos) return true;
  return false;
}

std::string line(const QSslCertificate& cert, bool subject) {
  const QList<QByteArray> names =
      subject ? cert.subjectInfoAttributes() : cert.issuerInfoAttributes();
  std::string out;
  for (const QByteArray& name : names) {
    const QStringList values = subject ? cert.subjectInfo(name) : cert.issuerInfo(name);
    for (const QString& v : values)
      out += (out.empty() ? "" : ", ") + name.toStdString() + "=" + v.toStdString();
  }
  return out.empty() ? std::string("(empty)") : out;
}

std::string utc(const QDateTime& t) {
  return t.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toStdString() + " UTC";
}

bool untrustedKind(QSslError::SslError e) {
  switch (e) {
    case QSslError::UnableToGetIssuerCertificate:
    case QSslError::UnableToGetLocalIssuerCertificate:
    case QSslError::UnableToVerifyFirstCertificate:
    case QSslError::UnableToDecryptCertificateSignature:
    case QSslError::UnableToDecodeIssuerPublicKey:
    case QSslError::CertificateSignatureFailed:
    case QSslError::SelfSignedCertificate:
    case QSslError::SelfSignedCertificateInChain:
    case QSslError::CertificateRevoked:
    case QSslError::InvalidCaCertificate:
    case QSslError::PathLengthExceeded:
    case QSslError::InvalidPurpose:
    case QSslError::CertificateUntrusted:
    case QSslError::CertificateRejected:
    case QSslError::NoPeerCertificate:
    case QSslError::CertificateBlacklisted:
      return true;
    default:
      return false;
  }
}

std::string clientFiles(const TlsSetup& setup) {
  return "Client certificate: " + setup.cert_path + "\nClient key: " + setup.key_path;
}

}  // namespace

TlsPaths ResolveTlsFiles(const TlsFiles& files, const std::string& config_home) {
  const std::string dir = TlsConfigDir(config_home);
  TlsPaths p;
  p.ca_given = !files.ca.empty();
  p.cert_given = !files.cert.empty();
  p.key_given = !files.key.empty();
  p.ca = p.ca_given ? files.ca : dir + "/ca.pem";
  p.cert = p.cert_given ? files.cert : dir + "/client.pem";
  p.key = p.key_given ? files.key : dir + "/client.key";
  return p;
}

std::optional<std::string> KeyFileProblem(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0)
    return "cannot read the client key " + path + ": " + std::strerror(errno);
  if ((st.st_mode & 077) != 0) {
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
    return "the client key " + path + " is open to others than its owner (mode " + mode +
           "); a private key must be readable by its owner alone: chmod 600 " + path;
  }
  std::string problem;
  const auto pem = readSmall(path, problem);
  if (!pem) return problem;
  if (protectedByPassphrase(*pem))
    return "the client key " + path +
           " is protected by a passphrase, which this tool cannot ask for (neither the window "
           "nor a batch run has anyone to ask); store it without one: (umask 077; openssl pkey "
           "-in " +
           path + " -out " + path + ".plain) && mv " + path + ".plain " + path;
  return std::nullopt;
}

std::vector<TlsFileState> CheckTlsFiles(const TlsPaths& paths) {
  std::vector<TlsFileState> out;
  const auto state = [](const char* role, const std::string& path, bool given) {
    TlsFileState s;
    s.role = role;
    s.path = path;
    s.given = given;
    s.present = exists(path);
    s.readable = s.present && readable(path);
    return s;
  };
  TlsFileState ca = state("ca", paths.ca, paths.ca_given);
  ca.use = ca.readable  ? "readable: servers must be signed by this CA"
           : ca.present ? "not readable: +tls ports cannot be opened"
           : ca.given   ? "missing: +tls ports cannot be opened"
                        : "absent: the system's trust store is used";
  TlsFileState cert = state("cert", paths.cert, paths.cert_given);
  TlsFileState key = state("key", paths.key, paths.key_given);
  cert.use = cert.readable  ? "readable: sent when the server asks"
             : cert.present ? "not readable: +tls ports cannot be opened"
             : cert.given   ? "missing: +tls ports cannot be opened"
             : key.present  ? "missing, but the key is there: +tls ports cannot be opened"
                            : "absent: no client certificate is sent";
  if (key.present) {
    const auto problem = KeyFileProblem(paths.key);
    key.use = problem ? "refused: " + *problem : std::string("readable, mode 600");
  } else {
    key.use = key.given || cert.present ? "missing: +tls ports cannot be opened"
                                        : "absent: no client certificate is sent";
  }
  out.push_back(std::move(ca));
  out.push_back(std::move(cert));
  out.push_back(std::move(key));
  return out;
}

std::optional<TlsSetup> LoadTlsSetup(const TlsPaths& paths, std::string& problem) {
  TlsSetup s;
  s.config = QSslConfiguration::defaultConfiguration();
  s.config.setProtocol(QSsl::TlsV1_2OrLater);
  s.config.setPeerVerifyMode(QSslSocket::VerifyPeer);
  // Session tickets are taken in (and told of, which the port needs to acknowledge them at
  // once); each connection still makes a full handshake, as none is kept for the next.
  s.config.setSslOption(QSsl::SslOptionDisableSessionPersistence, false);
  s.cert_path = paths.cert;
  s.key_path = paths.key;
  s.trusted = "the system's trust store";
  if (paths.ca_given || exists(paths.ca)) {
    const auto pem = readSmall(paths.ca, problem);
    if (!pem) return std::nullopt;
    const QList<QSslCertificate> cas = QSslCertificate::fromData(*pem, QSsl::Pem);
    if (cas.isEmpty()) {
      problem = "the CA file " + paths.ca + " holds no certificate in PEM form";
      return std::nullopt;
    }
    // Only this CA: the system's authorities are not asked.
    s.config.setCaCertificates(cas);
    s.trusted = paths.ca;
  }
  const bool cert_there = exists(paths.cert);
  const bool key_there = exists(paths.key);
  if (paths.cert_given && !cert_there) {
    problem = "the client certificate " + paths.cert + " does not exist";
    return std::nullopt;
  }
  if (paths.key_given && !key_there) {
    problem = "the client key " + paths.key + " does not exist";
    return std::nullopt;
  }
  if (cert_there != key_there) {
    problem = cert_there ? "the client certificate " + paths.cert + " is there but its key " +
                               paths.key + " is not"
                         : "the client key " + paths.key + " is there but its certificate " +
                               paths.cert + " is not";
    return std::nullopt;
  }
  if (!cert_there) return s;
  if (const auto bad = KeyFileProblem(paths.key)) {
    problem = *bad;
    return std::nullopt;
  }
  const auto cert_pem = readSmall(paths.cert, problem);
  if (!cert_pem) return std::nullopt;
  const QList<QSslCertificate> chain = QSslCertificate::fromData(*cert_pem, QSsl::Pem);
  if (chain.isEmpty()) {
    problem = "the client certificate " + paths.cert + " holds no certificate in PEM form";
    return std::nullopt;
  }
  const auto key_pem = readSmall(paths.key, problem);
  if (!key_pem) return std::nullopt;
  QSslKey key;
  for (const QSsl::KeyAlgorithm a : {QSsl::Ec, QSsl::Rsa, QSsl::Dsa}) {
    key = QSslKey(*key_pem, a, QSsl::Pem, QSsl::PrivateKey);
    if (!key.isNull()) break;
  }
  if (key.isNull()) {
    problem = "the client key " + paths.key + " holds no private key this tool can read (RSA, " +
              "EC or DSA, in PEM form)";
    return std::nullopt;
  }
  s.config.setLocalCertificateChain(chain);
  s.config.setPrivateKey(key);
  s.client_cert = true;
  return s;
}

bool CertificateMatchesHost(const QSslCertificate& cert, const std::string& host) {
  const auto names = cert.subjectAlternativeNames();
  QHostAddress address;
  if (address.setAddress(qtc::text(host))) {
    for (const QString& ip : names.values(QSsl::IpAddressEntry))
      if (QHostAddress(ip).isEqual(address, QHostAddress::StrictConversion)) return true;
    return false;
  }
  const std::string want = lower(host);
  for (const QString& dns : names.values(QSsl::DnsEntry)) {
    const std::string name = lower(dns.toStdString());
    if (name == want) return true;
    // *.example.net covers box.example.net, not example.net nor a.box.example.net.
    const std::size_t dot = want.find('.');
    if (name.size() > 2 && name.compare(0, 2, "*.") == 0 && dot != std::string::npos && dot > 0 &&
        want.compare(dot + 1, std::string::npos, name, 2) == 0)
      return true;
  }
  return false;
}

std::string CertificateNames(const QSslCertificate& cert) {
  const auto names = cert.subjectAlternativeNames();
  std::string out;
  const std::pair<QSsl::AlternativeNameEntryType, const char*> kinds[] = {
      {QSsl::DnsEntry, "DNS:"}, {QSsl::IpAddressEntry, "IP:"}, {QSsl::EmailEntry, "email:"}};
  for (const auto& [kind, prefix] : kinds) {
    // values() gives the last added first: reversed, they stand as in the certificate.
    QStringList values = names.values(kind);
    std::reverse(values.begin(), values.end());
    for (const QString& v : values)
      out += (out.empty() ? "" : ", ") + std::string(prefix) + v.toStdString();
  }
  return out.empty() ? std::string("no subjectAltName at all") : out;
}

std::string SubjectLine(const QSslCertificate& cert) { return line(cert, true); }
std::string IssuerLine(const QSslCertificate& cert) { return line(cert, false); }

QList<QSslError> AcceptableErrors(const QList<QSslError>& errors, const std::string& host) {
  QList<QSslError> out;
  for (const QSslError& e : errors)
    if (e.error() == QSslError::HostNameMismatch && CertificateMatchesHost(e.certificate(), host))
      out.append(e);
  return out;
}

TlsFailure NameMismatch(const QSslCertificate& cert, const std::string& host) {
  return {Cause::TlsNameMismatch, "Server certificate: " + SubjectLine(cert) + "\nAddress used: " +
                                      host + "\nNames it holds: " + CertificateNames(cert)};
}

TlsFailure ClassifyTlsFailure(const QList<QSslError>& all_errors, const QSslSocket& socket,
                              const std::string& host, const TlsSetup& setup) {
  QList<QSslError> errors;
  const QList<QSslError> fine = AcceptableErrors(all_errors, host);
  for (const QSslError& e : all_errors)
    if (!fine.contains(e)) errors.append(e);
  if (!errors.isEmpty()) {
    QSslCertificate cert = socket.peerCertificate();
    for (const QSslError& e : errors)
      if (cert.isNull() && !e.certificate().isNull()) cert = e.certificate();
    std::string found;
    for (const QSslError& e : errors)
      found += (found.empty() ? "" : "; ") + e.errorString().toStdString();
    const auto has = [&errors](auto pred) {
      for (const QSslError& e : errors)
        if (pred(e.error())) return true;
      return false;
    };
    const std::string who =
        "Server certificate: " + SubjectLine(cert) + "\nIssued by: " + IssuerLine(cert);
    if (has(untrustedKind))
      return {Cause::TlsUntrusted, who + "\nTrusted CA: " + setup.trusted + "\nFound: " + found};
    if (has([](QSslError::SslError e) {
          return e == QSslError::CertificateExpired || e == QSslError::CertificateNotYetValid;
        }))
      return {Cause::TlsExpired, who + "\nValid from " + utc(cert.effectiveDate()) + " to " +
                                     utc(cert.expiryDate()) + "; now " +
                                     utc(QDateTime::currentDateTimeUtc())};
    if (has([](QSslError::SslError e) { return e == QSslError::HostNameMismatch; }))
      return NameMismatch(cert, host);
    return {Cause::TlsUntrusted, who + "\nTrusted CA: " + setup.trusted + "\nFound: " + found};
  }
  const std::string words = qtc::bytes(socket.errorString());
  const std::string text = lower(words);
  const std::string system = "System message: " + words;
  // OpenSSL refuses to set up a connection with a key that is not the certificate's.
  if (socket.error() == QAbstractSocket::SslInvalidUserDataError ||
      (socket.error() == QAbstractSocket::SslInternalError && setup.client_cert))
    return {Cause::TlsFiles, "the client key " + setup.key_path +
                                 " does not belong to the client certificate " + setup.cert_path +
                                 ", or one of them cannot be used (" + words + ")"};
  if (hasAny(text, {"wrong version number", "unknown protocol", "packet length too long",
                    "record layer failure", "http request", "record_layer_failure",
                    "unexpected record", "bad record"}))
    return {Cause::TlsNotSpoken, system};
  // An alert from the server during the handshake concerns what the client sent: its
  // certificate (its own verification of the server's certificate comes as errors above).
  const bool about_client =
      hasAny(text, {"alert certificate required", "alert bad certificate", "alert unknown ca",
                    "alert certificate unknown", "alert access denied", "alert certificate",
                    "alert unsupported certificate", "alert handshake failure"});
  const bool closed = socket.error() == QAbstractSocket::RemoteHostClosedError ||
                      hasAny(text, {"unexpected eof", "closed"});
  if (about_client || closed) {
    if (!setup.client_cert)
      return {Cause::TlsClientCertMissing, "Looked for: " + setup.cert_path + " and " +
                                               setup.key_path + " (not there)\n" + system};
    return {Cause::TlsClientCertRefused, clientFiles(setup) + "\n" + system};
  }
  return {Cause::Other, words};
}

TlsFailure ClosedAfterHandshake(const TlsSetup& setup) {
  if (!setup.client_cert)
    return {Cause::TlsClientCertMissing,
            "Looked for: " + setup.cert_path + " and " + setup.key_path + " (not there)\n" +
                "The server closed the connection after the TLS handshake, saying nothing."};
  return {Cause::TlsClientCertRefused,
          clientFiles(setup) + "\nSent: " + SubjectLine(setup.config.localCertificate()) +
              ", issued by " + IssuerLine(setup.config.localCertificate()) +
              "\nThe server closed the connection after the TLS handshake, saying nothing."};
}

std::string DescribeTlsSession(const QSslSocket& socket) {
  std::string version;
  switch (socket.sessionProtocol()) {
    case QSsl::TlsV1_2:
      version = "TLS 1.2";
      break;
    case QSsl::TlsV1_3:
      version = "TLS 1.3";
      break;
    default:
      version = "TLS";
      break;
  }
  const QSslCertificate peer = socket.peerCertificate();
  return version + ", " + socket.sessionCipher().name().toStdString() + ", server " +
         SubjectLine(peer) + ", issued by " + IssuerLine(peer);
}

}  // namespace qx
