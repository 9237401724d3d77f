#pragma once
// Certificates for the tests of +tls ports, made by Debian's openssl command in the test's own
// temporary folder (never kept): certificate authorities, server certificates for a name or
// address, client certificates, and the authentication folder ser2net checks clients against.

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "child_process.h"

namespace qx::testsupport {

class TestPki {
 public:
  static std::optional<std::string> missing() {
    if (::access("/usr/bin/openssl", X_OK) == 0) return std::nullopt;
    return std::string("the openssl command is not installed");
  }

  explicit TestPki(std::filesystem::path dir) : dir_(std::move(dir)) {
    std::filesystem::create_directories(dir_);
  }

  std::filesystem::path pem(const std::string& name) const { return dir_ / (name + ".pem"); }
  std::filesystem::path key(const std::string& name) const { return dir_ / (name + ".key"); }

  // A self-signed certificate authority: <name>.pem and <name>.key.
  bool ca(const std::string& name) {
    return run({"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes",
                "-keyout", key(name).string(), "-out", pem(name).string(), "-days", "30", "-subj",
                "/CN=" + name});
  }

  // A certificate signed by the CA ca for common name cn: <name>.pem and <name>.key (mode 600).
  // san: its subjectAltName ("IP:127.0.0.1"), none when empty; client: for client
  // authentication; expired: its validity ended before it began (a day ago).
  bool issue(const std::string& name, const std::string& ca, const std::string& cn,
             const std::string& san, bool client = false, bool expired = false) {
    const std::filesystem::path csr = dir_ / (name + ".csr");
    const std::filesystem::path ext = dir_ / (name + ".ext");
    std::ofstream(ext) << (client ? "extendedKeyUsage=clientAuth\n"
                                  : "extendedKeyUsage=serverAuth\n")
                       << (san.empty() ? "" : "subjectAltName=" + san + "\n");
    const bool ok =
        run({"req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes", "-keyout",
             key(name).string(), "-out", csr.string(), "-subj", "/CN=" + cn}) &&
        run({"x509", "-req", "-in", csr.string(), "-CA", pem(ca).string(), "-CAkey",
             key(ca).string(), "-CAcreateserial", "-out", pem(name).string(), "-days",
             expired ? "-1" : "30", "-extfile", ext.string()});
    ::chmod(key(name).c_str(), 0600);
    return ok;
  }

  // The key <name>.key again, protected by a passphrase, as <name>-locked.key (mode 600).
  bool lock(const std::string& name) {
    const std::filesystem::path locked = dir_ / (name + "-locked.key");
    const bool ok = run({"pkey", "-in", key(name).string(), "-aes256", "-passout", "pass:secret",
                         "-out", locked.string()});
    ::chmod(locked.c_str(), 0600);
    return ok;
  }

  // ser2net's folder of allowed client authorities: <auth>/<user>/allowed_certs/ holding the
  // CA certificates given, hashed as openssl rehash does. Returns <auth>.
  std::filesystem::path allow(const std::string& user, const std::vector<std::string>& cas) {
    const std::filesystem::path certs = dir_ / "auth" / user / "allowed_certs";
    std::filesystem::create_directories(certs);
    for (const std::string& ca : cas)
      std::filesystem::copy_file(pem(ca), certs / (ca + ".pem"),
                                 std::filesystem::copy_options::overwrite_existing);
    run({"rehash", certs.string()});
    return dir_ / "auth";
  }

 private:
  // openssl with args, no shell; its output goes to openssl.log in the folder.
  bool run(std::vector<std::string> args) {
    args.insert(args.begin(), "/usr/bin/openssl");
    const std::string log = (dir_ / "openssl.log").string();
    const pid_t pid = SpawnLogged(args, log, true);
    int st = 0;
    if (pid < 0 || ::waitpid(pid, &st, 0) != pid) return false;
    return WIFEXITED(st) && WEXITSTATUS(st) == 0;
  }

  std::filesystem::path dir_;
};

}  // namespace qx::testsupport
