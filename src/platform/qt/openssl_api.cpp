#include "platform/qt/openssl_api.h"

#include <dlfcn.h>

namespace qx::tls {

std::shared_ptr<const OpenSsl> OpenSsl::Load(std::string& problem) {
  std::shared_ptr<OpenSsl> api(new OpenSsl);
  // libcrypto first and global: libssl's own references to it are resolved against it.
  api->crypto_ = ::dlopen("libcrypto.so.3", RTLD_NOW | RTLD_GLOBAL);
  if (api->crypto_) api->ssl_ = ::dlopen("libssl.so.3", RTLD_NOW);
  if (!api->crypto_ || !api->ssl_) {
    const char* why = ::dlerror();
    problem = std::string("the TLS library (OpenSSL 3: libssl.so.3) cannot be loaded: ") +
              (why ? why : "not found") + "; install the package libssl3";
    return nullptr;
  }
  const auto find = [&api](const char* name) -> void* {
    void* f = ::dlsym(api->ssl_, name);
    return f ? f : ::dlsym(api->crypto_, name);
  };
  std::string missing;
#define QX_OPENSSL_RESOLVE(name)                                \
  api->name = reinterpret_cast<decltype(&::name)>(find(#name)); \
  if (!api->name) missing += (missing.empty() ? "" : ", ") + std::string(#name);
  QX_OPENSSL_FUNCTIONS(QX_OPENSSL_RESOLVE)
#undef QX_OPENSSL_RESOLVE
  if (!missing.empty()) {
    problem = "the TLS library (OpenSSL 3) lacks " + missing;
    return nullptr;
  }
  if (api->OPENSSL_init_ssl(OPENSSL_INIT_LOAD_SSL_STRINGS | OPENSSL_INIT_LOAD_CRYPTO_STRINGS,
                            nullptr) != 1) {
    problem = "the TLS library (OpenSSL 3) did not start";
    return nullptr;
  }
  return api;
}

// The libraries stay loaded: OpenSSL keeps itself in the process for its exit handler anyway,
// and a later +tls port finds them there.
OpenSsl::~OpenSsl() = default;

}  // namespace qx::tls
