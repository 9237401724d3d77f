#pragma once
// The certificate files of the +tls network ports, and the checks made on them before
// connecting. Reads files only; loads no TLS library.

#include <optional>
#include <string>
#include <vector>

namespace qx {

// The certificate files for +tls ports as given; an empty path stands for the default file
// (ca.pem, client.pem, client.key in the per-user TLS folder).
struct TlsFiles {
  std::string ca, cert, key;
};

// The files with the defaults filled in, and which of them were given.
struct TlsPaths {
  std::string ca, cert, key;
  bool ca_given = false, cert_given = false, key_given = false;
};

// Whether something is there at path (a file the tool may then fail to read is still there).
bool FileExists(const std::string& path);

// The whole of a small file (1 MiB at most), or nothing with "cannot read PATH: reason" in
// problem.
std::optional<std::string> ReadSmallFile(const std::string& path, std::string& problem);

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

}  // namespace qx
