/*
 * Checks the +tls certificate files before any TLS library is loaded: existence by stat,
 * readability by access, and for the private key its permission bits and a passphrase marker in
 * its PEM text. ReadSmallFile reads in 8 KiB chunks up to a cap, and KeyFileProblem reads the key
 * with it only after the mode check passes. CheckTlsFiles builds one state per role, always in the
 * order ca, cert, key. The cert's sentence depends on whether the key is present, and the key's on
 * whether the cert is present.
 */
#include "platform/qt/tls_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>

namespace qx {

namespace {

bool readable(const std::string& path) { return ::access(path.c_str(), R_OK) == 0; }

// A PKCS#8 key under a passphrase has a PEM label of its own beginning with ENCRYPTED; an
// older key keeps its label and says so in a header line.
bool protectedByPassphrase(const std::string& pem) {
  return pem.find("-----BEGIN ENCRYPTED ") != std::string::npos ||
         pem.find("Proc-Type: 4,ENCRYPTED") != std::string::npos;
}

}  // namespace

bool FileExists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

std::optional<std::string> ReadSmallFile(const std::string& path, std::string& problem) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    problem = "cannot read " + path + ": " + std::strerror(errno);
    return std::nullopt;
  }
  std::string text;
  char buf[8192];
  // The size is checked before each 8192-byte read, so a larger file stops after 128 full chunks
  // (exactly 1048576 bytes) and its rest is left unread without an error.
  while (text.size() < (1u << 20) && in.read(buf, sizeof buf).gcount() > 0)
    text.append(buf, static_cast<std::size_t>(in.gcount()));
  // The end of the file sets eofbit and failbit but not badbit, so only a real read error lands
  // here.
  if (in.bad()) {
    problem = "cannot read " + path + ": " + std::strerror(errno);
    return std::nullopt;
  }
  return text;
}

std::optional<std::string> KeyFileProblem(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0)
    return "cannot read the client key " + path + ": " + std::strerror(errno);
  // 077 keeps the group and other bits: mode 0640 leaves 040 and is refused, 0600 leaves 0 and
  // passes.
  if ((st.st_mode & 077) != 0) {
    char mode[8];
    // All four octal digits, set-id bits included, so the message shows a mode such as 0644.
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
    return "the client key " + path + " is open to others than its owner (mode " + mode +
           "); a private key must be readable by its owner alone: chmod 600 " + path;
  }
  std::string problem;
  const auto pem = ReadSmallFile(path, problem);
  // A key that stat found but that cannot be opened reports ReadSmallFile's words.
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
  // readable is only asked once the path exists, so a missing file is never also reported as
  // unreadable.
  const auto state = [](const char* role, const std::string& path, bool given) {
    TlsFileState s;
    s.role = role;
    s.path = path;
    s.given = given;
    s.present = FileExists(path);
    s.readable = s.present && readable(path);
    return s;
  };
  TlsFileState ca = state("ca", paths.ca, paths.ca_given);
  // The first true test wins: a file that exists but cannot be read is refused even when it was
  // never given.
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
  // Any key present is checked, given or default.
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

}  // namespace qx
