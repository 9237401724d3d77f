/*
 * Fills in defaults under TlsConfigDir for each of the CA, client certificate and key that was not
 * given, and records which ones were.
 */
#include "platform/qt/qt_tls.h"

#include "platform/qt/qt_paths.h"

namespace qx {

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

}  // namespace qx
