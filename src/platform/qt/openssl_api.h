#pragma once
// The part of OpenSSL (libssl.so.3 and libcrypto.so.3) the +tls ports use, loaded with dlopen
// when the first +tls port opens: the window and the command-line tool do not link it, so
// clear ports and start-up never load it. Each function has the type of its declaration in
// the OpenSSL headers.

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>
#include <string>

namespace qx::tls {

#define QX_OPENSSL_FUNCTIONS(F)       \
  F(OPENSSL_init_ssl)                 \
  F(TLS_client_method)                \
  F(SSL_CTX_new)                      \
  F(SSL_CTX_free)                     \
  F(SSL_CTX_ctrl)                     \
  F(SSL_CTX_set_verify)               \
  F(SSL_CTX_set_default_verify_paths) \
  F(SSL_CTX_get_cert_store)           \
  F(SSL_CTX_use_certificate)          \
  F(SSL_CTX_use_PrivateKey)           \
  F(SSL_CTX_check_private_key)        \
  F(SSL_new)                          \
  F(SSL_free)                         \
  F(SSL_ctrl)                         \
  F(SSL_set_bio)                      \
  F(SSL_set_connect_state)            \
  F(SSL_set1_host)                    \
  F(SSL_set_hostflags)                \
  F(SSL_get0_param)                   \
  F(X509_VERIFY_PARAM_set1_ip_asc)    \
  F(SSL_get_verify_result)            \
  F(SSL_get_peer_cert_chain)          \
  F(SSL_do_handshake)                 \
  F(SSL_is_init_finished)             \
  F(SSL_read)                         \
  F(SSL_write)                        \
  F(SSL_pending)                      \
  F(SSL_get_error)                    \
  F(SSL_get_version)                  \
  F(SSL_get_current_cipher)           \
  F(SSL_CIPHER_get_name)              \
  F(SSL_get1_peer_certificate)        \
  F(BIO_new)                          \
  F(BIO_s_mem)                        \
  F(BIO_new_mem_buf)                  \
  F(BIO_free)                         \
  F(BIO_read)                         \
  F(BIO_write)                        \
  F(BIO_ctrl)                         \
  F(BIO_ctrl_pending)                 \
  F(PEM_read_bio_X509)                \
  F(PEM_read_bio_PrivateKey)          \
  F(X509_free)                        \
  F(EVP_PKEY_free)                    \
  F(X509_STORE_add_cert)              \
  F(X509_verify_cert_error_string)    \
  F(X509_get_subject_name)            \
  F(X509_get_issuer_name)             \
  F(X509_get_ext_d2i)                 \
  F(X509_get0_notBefore)              \
  F(X509_get0_notAfter)               \
  F(X509_NAME_entry_count)            \
  F(X509_NAME_get_entry)              \
  F(X509_NAME_ENTRY_get_object)       \
  F(X509_NAME_ENTRY_get_data)         \
  F(OBJ_obj2nid)                      \
  F(OBJ_nid2sn)                       \
  F(OBJ_obj2txt)                      \
  F(ASN1_STRING_to_UTF8)              \
  F(ASN1_STRING_get0_data)            \
  F(ASN1_STRING_length)               \
  F(ASN1_TIME_to_tm)                  \
  F(GENERAL_NAMES_free)               \
  F(OPENSSL_sk_num)                   \
  F(OPENSSL_sk_value)                 \
  F(CRYPTO_free)                      \
  F(ERR_get_error)                    \
  F(ERR_clear_error)                  \
  F(ERR_reason_error_string)          \
  F(ERR_error_string_n)

// The functions, resolved; made only by Load, whole or not at all.
struct OpenSsl {
#define QX_OPENSSL_MEMBER(name) decltype(&::name) name = nullptr;
  QX_OPENSSL_FUNCTIONS(QX_OPENSSL_MEMBER)
#undef QX_OPENSSL_MEMBER

  // Loads the libraries (a second load of a process only counts a reference) and starts
  // OpenSSL; null with the reason in problem when a library or a function is missing.
  static std::shared_ptr<const OpenSsl> Load(std::string& problem);
  ~OpenSsl();
  OpenSsl(const OpenSsl&) = delete;
  OpenSsl& operator=(const OpenSsl&) = delete;

 private:
  OpenSsl() = default;
  void* crypto_ = nullptr;
  void* ssl_ = nullptr;
};

}  // namespace qx::tls
