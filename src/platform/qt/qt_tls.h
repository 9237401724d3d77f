#pragma once
// Where the certificate files of the +tls network ports are looked for by default (QtCore, for
// the per-user configuration folder). What is done with them is in tls_client.

#include <string>

#include "platform/qt/tls_files.h"

namespace qx {

// The files with the defaults of TlsConfigDir(config_home) filled in: ca.pem, client.pem,
// client.key. config_home: as for TlsConfigDir (empty: from the environment).
TlsPaths ResolveTlsFiles(const TlsFiles& files, const std::string& config_home = {});

}  // namespace qx
