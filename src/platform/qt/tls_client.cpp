/*
 * Runs a TLS client session over memory buffers so that the caller moves the encrypted bytes over
 * its own link. Create checks the CA, client certificate and key files before it loads the TLS
 * library, then builds a context that trusts either the given CA or the system store and may hold
 * a client certificate. After start, the caller loops: feed server bytes to received, call advance
 * to push the handshake on and collect plaintext, and send what outgoing returns; send works only
 * once the handshake is done. When the session fails, failure and closedAfterHandshake turn the
 * recorded verify result, error words and certificate facts into a Failure with a cause.
 */
#include "platform/qt/tls_client.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cctype>
#include <ctime>
#include <initializer_list>

#include "platform/qt/openssl_api.h"

namespace qx::tls {

namespace {

using Cause = PortOpenResult::Cause;

std::string lower(std::string s) {
  // The cast to unsigned char keeps std::tolower defined for bytes above 127.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

bool hasAny(const std::string& text, std::initializer_list<const char*> words) {
  // The test matches substrings, so "alert certificate" also matches longer alerts such as "alert
  // certificate required".
  for (const char* w : words)
    if (text.find(w) != std::string::npos) return true;
  return false;
}

// An address in its binary form (4 or 16 bytes), or empty for a name.
Bytes addressBytes(const std::string& host) {
  unsigned char buf[16];
  if (::inet_pton(AF_INET, host.c_str(), buf) == 1) return Bytes(buf, buf + 4);
  if (::inet_pton(AF_INET6, host.c_str(), buf) == 1) return Bytes(buf, buf + 16);
  return {};
}

std::string addressText(const Bytes& b) {
  // Any size other than 4 or 16 leaves the zeroed buffer, giving an empty string.
  char text[INET6_ADDRSTRLEN] = {};
  if (b.size() == 4) ::inet_ntop(AF_INET, b.data(), text, sizeof text);
  if (b.size() == 16) ::inet_ntop(AF_INET6, b.data(), text, sizeof text);
  return text;
}

std::string utc(const std::tm& t) {
  // "YYYY-MM-DD HH:MM:SS UTC" is 23 characters plus the terminator, so 32 bytes are enough.
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S UTC", &t);
  return text;
}

std::string nowUtc() {
  const std::time_t now = std::time(nullptr);
  std::tm t{};
  ::gmtime_r(&now, &t);
  return utc(t);
}

std::string asn1Text(const OpenSsl& api, const ASN1_STRING* s) {
  unsigned char* utf8 = nullptr;
  // ASN1_STRING_to_UTF8 allocates the buffer that CRYPTO_free releases below; a negative count
  // means conversion failed and gives an empty string.
  const int n = api.ASN1_STRING_to_UTF8(&utf8, s);
  if (n < 0) return {};
  std::string out(reinterpret_cast<const char*>(utf8), static_cast<std::size_t>(n));
  api.CRYPTO_free(utf8, OPENSSL_FILE, OPENSSL_LINE);
  return out;
}

// "CN=serial-server, O=Example": the attributes by their short names in name order (a name
// given twice keeps its order), "(empty)" for none.
std::string nameLine(const OpenSsl& api, const X509_NAME* name) {
  std::vector<std::pair<std::string, std::string>> parts;
  const int n = name ? api.X509_NAME_entry_count(name) : 0;
  for (int i = 0; i < n; ++i) {
    const X509_NAME_ENTRY* e = api.X509_NAME_get_entry(name, i);
    const ASN1_OBJECT* obj = api.X509_NAME_ENTRY_get_object(e);
    const int nid = api.OBJ_obj2nid(obj);
    std::string key;
    // A known object gets its short name; anything else gets its dotted numeric OID, because the
    // last argument 1 forces numeric form.
    if (nid != NID_undef && api.OBJ_nid2sn(nid)) {
      key = api.OBJ_nid2sn(nid);
    } else {
      char oid[80] = {};
      api.OBJ_obj2txt(oid, sizeof oid, obj, 1);
      key = oid;
    }
    parts.emplace_back(key, asn1Text(api, api.X509_NAME_ENTRY_get_data(e)));
  }
  // The stable sort makes the text independent of the certificate's order: "O=Example,
  // CN=serial-server" comes out as "CN=serial-server, O=Example".
  std::stable_sort(parts.begin(), parts.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::string out;
  for (const auto& [k, v] : parts) out += (out.empty() ? "" : ", ") + k + "=" + v;
  return out.empty() ? std::string("(empty)") : out;
}

std::string timeText(const OpenSsl& api, const ASN1_TIME* t) {
  std::tm tm{};
  if (!t || api.ASN1_TIME_to_tm(t, &tm) != 1) return "(unknown)";
  return utc(tm);
}

CertificateFacts factsOf(const OpenSsl& api, const X509* cert) {
  CertificateFacts f;
  // Without a certificate, subject and issuer read "(none)" and the dates and name lists stay at
  // their defaults.
  if (!cert) {
    f.subject = f.issuer = "(none)";
    return f;
  }
  f.subject = nameLine(api, api.X509_get_subject_name(cert));
  f.issuer = nameLine(api, api.X509_get_issuer_name(cert));
  f.not_before = timeText(api, api.X509_get0_notBefore(cert));
  f.not_after = timeText(api, api.X509_get0_notAfter(cert));
  auto* names = static_cast<GENERAL_NAMES*>(
      api.X509_get_ext_d2i(cert, NID_subject_alt_name, nullptr, nullptr));
  if (!names) return f;
  const auto* stack = reinterpret_cast<const OPENSSL_STACK*>(names);
  const int n = api.OPENSSL_sk_num(stack);
  for (int i = 0; i < n; ++i) {
    const auto* gn = static_cast<const GENERAL_NAME*>(api.OPENSSL_sk_value(stack, i));
    if (!gn) continue;
    // The bytes are taken by length rather than up to a terminator. An IP entry is 4 or 16 raw
    // bytes, the same form addressBytes gives, so MatchesHost can compare them directly.
    const auto bytes = [&api](const ASN1_STRING* s) {
      const unsigned char* p = api.ASN1_STRING_get0_data(s);
      return std::string(reinterpret_cast<const char*>(p),
                         static_cast<std::size_t>(api.ASN1_STRING_length(s)));
    };
    if (gn->type == GEN_DNS) f.dns.push_back(bytes(gn->d.dNSName));
    if (gn->type == GEN_EMAIL) f.emails.push_back(bytes(gn->d.rfc822Name));
    if (gn->type == GEN_IPADD) {
      const std::string b = bytes(gn->d.iPAddress);
      f.ips.emplace_back(b.begin(), b.end());
    }
  }
  api.GENERAL_NAMES_free(names);
  return f;
}

// A BIO over text, freed at the end of the scope.
struct MemoryBio {
  MemoryBio(const OpenSsl& library, const std::string& text)
      : api(library), bio(library.BIO_new_mem_buf(text.data(), static_cast<int>(text.size()))) {}
  ~MemoryBio() {
    if (bio) api.BIO_free(bio);
  }
  const OpenSsl& api;
  BIO* bio;
};

// The certificates of a PEM text, owned by the caller.
std::vector<X509*> readCertificates(const OpenSsl& api, const std::string& pem) {
  std::vector<X509*> out;
  MemoryBio in(api, pem);
  // Reading stops at the first block that does not parse; the certificates read before it are
  // kept.
  while (in.bio) {
    X509* x = api.PEM_read_bio_X509(in.bio, nullptr, nullptr, nullptr);
    if (!x) break;
    out.push_back(x);
  }
  api.ERR_clear_error();  // the end of the text reads as an error
  return out;
}

// A key protected by a passphrase is refused before (KeyFileProblem); should one get here,
// no one is asked for it.
int noPassphrase(char*, int, int, void*) { return -1; }

std::string errorWords(const OpenSsl& api, unsigned long code) {
  // The short reason is used when the library knows one; otherwise the full formatted code is
  // used.
  if (const char* reason = api.ERR_reason_error_string(code)) return reason;
  char text[256] = {};
  api.ERR_error_string_n(code, text, sizeof text);
  return text;
}

std::string lastErrors(const OpenSsl& api) {
  std::string out;
  // The whole queue is drained so that later calls start clean, but only the first error's words
  // are kept.
  while (const unsigned long code = api.ERR_get_error())
    if (out.empty()) out = errorWords(api, code);
  return out;
}

bool untrustedKind(long e) {
  // Expiry and name mismatches are not trust failures. failure handles mismatches before asking,
  // so the two date errors are the ones reported as TlsExpired.
  switch (e) {
    case X509_V_ERR_CERT_HAS_EXPIRED:
    case X509_V_ERR_CERT_NOT_YET_VALID:
    case X509_V_ERR_HOSTNAME_MISMATCH:
    case X509_V_ERR_IP_ADDRESS_MISMATCH:
      return false;
    default:
      return true;
  }
}

}  // namespace

std::string CertificateFacts::names() const {
  std::string out;
  for (const std::string& d : dns) out += (out.empty() ? "" : ", ") + std::string("DNS:") + d;
  for (const Bytes& ip : ips)
    out += (out.empty() ? "" : ", ") + std::string("IP:") + addressText(ip);
  for (const std::string& e : emails) out += (out.empty() ? "" : ", ") + std::string("email:") + e;
  return out.empty() ? std::string("no subjectAltName at all") : out;
}

bool MatchesHost(const CertificateFacts& cert, const std::string& host) {
  // An address literal is matched byte for byte against the IP entries only; DNS entries never
  // match it. Names are compared case-insensitively.
  const Bytes address = addressBytes(host);
  if (!address.empty())
    return std::find(cert.ips.begin(), cert.ips.end(), address) != cert.ips.end();
  const std::string want = lower(host);
  for (const std::string& dns : cert.dns) {
    const std::string name = lower(dns);
    if (name == want) return true;
    // *.example.net covers box.example.net, not example.net nor a.box.example.net.
    const std::size_t dot = want.find('.');
    // For "*.example.net" and host "box.example.net", dot is 3 and the text after it is
    // "example.net", which matches. For "a.box.example.net" the rest is "box.example.net" and does
    // not match. dot > 0 rejects a host starting with a dot.
    if (name.size() > 2 && name.compare(0, 2, "*.") == 0 && dot != std::string::npos && dot > 0 &&
        want.compare(dot + 1, std::string::npos, name, 2) == 0)
      return true;
  }
  return false;
}

std::optional<std::vector<CertificateFacts>> TlsClient::ReadCertificates(const std::string& pem,
                                                                         std::string& problem) {
  // nullopt means only that the library could not be loaded; a text with no certificates gives an
  // empty list. Each certificate is freed once its facts are taken.
  const auto api = OpenSsl::Load(problem);
  if (!api) return std::nullopt;
  std::vector<CertificateFacts> out;
  for (X509* x : readCertificates(*api, pem)) {
    out.push_back(factsOf(*api, x));
    api->X509_free(x);
  }
  return out;
}

std::unique_ptr<TlsClient> TlsClient::Create(const TlsPaths& paths, Failure& why) {
  // problem is an alias of why.detail, so every message below lands in why with cause TlsFiles
  // unless it is changed.
  why = {Cause::TlsFiles, {}};
  std::string& problem = why.detail;
  // The files first: a file that cannot be used is named without loading the library.
  const bool ca_there = paths.ca_given || FileExists(paths.ca);
  std::optional<std::string> ca_pem;
  if (ca_there && !(ca_pem = ReadSmallFile(paths.ca, problem))) return nullptr;
  const bool cert_there = FileExists(paths.cert);
  const bool key_there = FileExists(paths.key);
  if (paths.cert_given && !cert_there) {
    problem = "the client certificate " + paths.cert + " does not exist";
    return nullptr;
  }
  if (paths.key_given && !key_there) {
    problem = "the client key " + paths.key + " does not exist";
    return nullptr;
  }
  // The certificate and key come as a pair, so one without the other is refused with a message
  // naming the file that is missing.
  if (cert_there != key_there) {
    problem = cert_there ? "the client certificate " + paths.cert + " is there but its key " +
                               paths.key + " is not"
                         : "the client key " + paths.key + " is there but its certificate " +
                               paths.cert + " is not";
    return nullptr;
  }
  std::optional<std::string> cert_pem, key_pem;
  if (cert_there) {
    if (const auto bad = KeyFileProblem(paths.key)) {
      problem = *bad;
      return nullptr;
    }
    if (!(cert_pem = ReadSmallFile(paths.cert, problem))) return nullptr;
    if (!(key_pem = ReadSmallFile(paths.key, problem))) return nullptr;
  }

  std::unique_ptr<TlsClient> c(new TlsClient);
  c->api_ = OpenSsl::Load(problem);
  if (!c->api_) {
    // The library's own reason stays in problem, but the cause is no longer a file problem.
    why.cause = Cause::Other;
    return nullptr;
  }
  const OpenSsl& api = *c->api_;
  c->cert_path_ = paths.cert;
  c->key_path_ = paths.key;
  c->ctx_ = api.SSL_CTX_new(api.TLS_client_method());
  if (!c->ctx_) {
    problem = "the TLS library could not set up a connection: " + lastErrors(api);
    return nullptr;
  }
  // TLS 1.2 is the lowest version offered, and with SSL_VERIFY_PEER the handshake fails when the
  // server's certificate does not verify.
  api.SSL_CTX_ctrl(c->ctx_, SSL_CTRL_SET_MIN_PROTO_VERSION, TLS1_2_VERSION, nullptr);
  api.SSL_CTX_set_verify(c->ctx_, SSL_VERIFY_PEER, nullptr);
  if (ca_pem) {
    const std::vector<X509*> cas = readCertificates(api, *ca_pem);
    if (cas.empty()) {
      problem = "the CA file " + paths.ca + " holds no certificate in PEM form";
      return nullptr;
    }
    // Only this CA: the system's authorities are not asked.
    X509_STORE* store = api.SSL_CTX_get_cert_store(c->ctx_);
    for (X509* x : cas) {
      // The store takes its own reference, so the copy read here is freed at once.
      api.X509_STORE_add_cert(store, x);
      api.X509_free(x);
    }
    api.ERR_clear_error();  // a CA given twice
    c->trusted_ = paths.ca;
  } else {
    api.SSL_CTX_set_default_verify_paths(c->ctx_);
    c->trusted_ = "the system's trust store";
  }
  // With no client certificate, client_cert_ stays false and a refusal is later reported as
  // TlsClientCertMissing.
  if (!cert_there) return c;

  const std::vector<X509*> chain = readCertificates(api, *cert_pem);
  if (chain.empty()) {
    problem = "the client certificate " + paths.cert + " holds no certificate in PEM form";
    return nullptr;
  }
  // The first certificate in the file is this client's own; its facts are shown when the server
  // refuses it after the handshake.
  c->own_ = factsOf(api, chain.front());
  const bool used = api.SSL_CTX_use_certificate(c->ctx_, chain.front()) == 1;
  api.X509_free(chain.front());
  // The rest of the file is the chain up to the CA; the context takes them over.
  for (std::size_t i = 1; i < chain.size(); ++i)
    if (api.SSL_CTX_ctrl(c->ctx_, SSL_CTRL_CHAIN_CERT, 0, chain[i]) != 1) api.X509_free(chain[i]);
  EVP_PKEY* key = nullptr;
  {
    MemoryBio in(api, *key_pem);
    // The callback returns -1, so a key that needs a passphrase reads as null rather than
    // prompting.
    if (in.bio) key = api.PEM_read_bio_PrivateKey(in.bio, nullptr, &noPassphrase, nullptr);
  }
  if (!key) {
    api.ERR_clear_error();
    problem = "the client key " + paths.key + " holds no private key this tool can read (RSA, " +
              "EC or DSA, in PEM form)";
    return nullptr;
  }
  // OpenSSL refuses a key that is not the certificate's.
  const bool paired = used && api.SSL_CTX_use_PrivateKey(c->ctx_, key) == 1 &&
                      api.SSL_CTX_check_private_key(c->ctx_) == 1;
  // paired is false when the certificate was not taken, the key was refused, or the pair check
  // failed; lastErrors gives the library's words for the message.
  api.EVP_PKEY_free(key);
  if (!paired) {
    problem = "the client key " + paths.key + " does not belong to the client certificate " +
              paths.cert + ", or one of them cannot be used (" + lastErrors(api) + ")";
    return nullptr;
  }
  c->client_cert_ = true;
  return c;
}

TlsClient::~TlsClient() {
  // api_ is null only when Create failed to load the library, and then nothing else was created.
  if (!api_) return;
  if (ssl_) api_->SSL_free(ssl_);  // and its two BIOs
  if (ctx_) api_->SSL_CTX_free(ctx_);
}

void TlsClient::start(const std::string& host) {
  const OpenSsl& api = *api_;
  host_ = host;
  // in_ receives the server's encrypted bytes and out_ collects this side's bytes for outgoing. If
  // any of the three cannot be made, failed_ and words_ report it and the session never starts.
  ssl_ = api.SSL_new(ctx_);
  in_ = api.BIO_new(api.BIO_s_mem());
  out_ = api.BIO_new(api.BIO_s_mem());
  if (!ssl_ || !in_ || !out_) {
    failed_ = true;
    words_ = lastErrors(api);
    return;
  }
  // An empty input BIO asks for more rather than ending the stream.
  api.BIO_ctrl(in_, BIO_C_SET_BUF_MEM_EOF_RETURN, -1, nullptr);
  api.SSL_set_bio(ssl_, in_, out_);
  // The certificate must name the host in its subjectAltName: checked while the handshake
  // verifies the server, before this side sends anything of its own, and again by MatchesHost
  // once it is done.
  api.SSL_set_hostflags(ssl_,
                        X509_CHECK_FLAG_NEVER_CHECK_SUBJECT | X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
  // A name gets the hostname check and the server name extension; an address literal gets only the
  // IP check and sends no server name.
  if (addressBytes(host).empty()) {
    api.SSL_set1_host(ssl_, host_.c_str());
    api.SSL_ctrl(ssl_, SSL_CTRL_SET_TLSEXT_HOSTNAME, TLSEXT_NAMETYPE_host_name,
                 const_cast<char*>(host_.c_str()));
  } else {
    api.X509_VERIFY_PARAM_set1_ip_asc(api.SSL_get0_param(ssl_), host_.c_str());
  }
  api.SSL_set_connect_state(ssl_);
  Bytes none;
  // A room of 0 only advances the handshake, which puts the first handshake message into out_ for
  // outgoing.
  advance(none, 0);
}

void TlsClient::received(const std::uint8_t* data, std::size_t n) {
  // The bytes are only queued here; nothing is processed until advance. Before start, or when
  // nothing came, this does nothing.
  if (!in_ || n == 0) return;
  api_->BIO_write(in_, data, static_cast<int>(n));
}

std::size_t TlsClient::buffered() const { return in_ ? api_->BIO_ctrl_pending(in_) : 0; }

// True when input is still unconsumed or, after the handshake, decrypted bytes wait inside the
// session; the caller should then call advance again.
bool TlsClient::hasPending() const {
  if (!ssl_ || failed_ || closed_) return false;
  return buffered() > 0 || (done_ && api_->SSL_pending(ssl_) > 0);
}

void TlsClient::noteError() {
  const std::string w = lastErrors(*api_);
  if (words_.empty()) words_ = w;
}

// advance finishes the handshake first, then appends at most room - out.size() plaintext bytes to
// out. A failed, closed or unstarted session is left as it is.
void TlsClient::advance(Bytes& out, std::size_t room) {
  if (!ssl_ || failed_ || closed_) return;
  const OpenSsl& api = *api_;
  // What SSL_get_error says depends on the thread's error queue holding this call's errors only.
  api.ERR_clear_error();
  if (!done_) {
    const int r = api.SSL_do_handshake(ssl_);
    if (r != 1) {
      const int e = api.SSL_get_error(ssl_, r);
      // The handshake waits for more server bytes or for outgoing to be drained; this is not a
      // failure.
      if (e == SSL_ERROR_WANT_READ || e == SSL_ERROR_WANT_WRITE) return;
      failed_ = true;
      noteError();
      verify_error_ = api.SSL_get_verify_result(ssl_);
      // The server's certificate, for the message, when it came.
      if (const STACK_OF(X509)* chain = api.SSL_get_peer_cert_chain(ssl_)) {
        const auto* stack = reinterpret_cast<const OPENSSL_STACK*>(chain);
        if (api.OPENSSL_sk_num(stack) > 0)
          server_ = factsOf(api, static_cast<const X509*>(api.OPENSSL_sk_value(stack, 0)));
      }
      return;
    }
    // get1 returns a reference of the caller's own, freed after the facts are taken.
    X509* peer = api.SSL_get1_peer_certificate(ssl_);
    server_ = factsOf(api, peer);
    if (peer) api.X509_free(peer);
    // A verified certificate that does not name the host is still refused here, which failure
    // reports as TlsNameMismatch.
    if (!MatchesHost(server_, host_)) {
      failed_ = true;
      name_mismatch_ = true;
      return;
    }
    done_ = true;
  }
  unsigned char buf[4096];
  // With room 10000 and out empty, reads ask for 4096, 4096 and then 1808 bytes, ending earlier
  // when the session wants more input.
  while (out.size() < room) {
    const int want = static_cast<int>(std::min<std::size_t>(sizeof buf, room - out.size()));
    const int r = api.SSL_read(ssl_, buf, want);
    if (r > 0) {
      out.insert(out.end(), buf, buf + r);
      continue;
    }
    const int e = api.SSL_get_error(ssl_, r);
    if (e == SSL_ERROR_WANT_READ || e == SSL_ERROR_WANT_WRITE) break;
    closed_ = true;  // close_notify, or an alert that ends the session
    noteError();
    break;
  }
}

void TlsClient::send(const std::uint8_t* data, std::size_t n) {
  // Plaintext is refused before the handshake completes and after any failure or close; the
  // records it produces wait in out_ for outgoing.
  if (!ssl_ || !done_ || failed_ || closed_ || n == 0) return;
  api_->ERR_clear_error();
  // A memory BIO takes every record: the whole is written at once.
  if (api_->SSL_write(ssl_, data, static_cast<int>(n)) <= 0) {
    closed_ = true;
    noteError();
  }
}

Bytes TlsClient::outgoing() {
  Bytes out;
  if (!out_) return out;
  // Everything pending is drained at once; a failed read returns an empty buffer.
  const std::size_t n = api_->BIO_ctrl_pending(out_);
  if (n == 0) return out;
  out.resize(n);
  const int got = api_->BIO_read(out_, out.data(), static_cast<int>(n));
  out.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
  return out;
}

Failure TlsClient::failure(bool connection_closed) const {
  const std::string who =
      "Server certificate: " + server_.subject + "\nIssued by: " + server_.issuer;
  // Checks run in this order: name mismatch, other verify errors, then the error text. An expired
  // certificate for the wrong name is therefore reported as a mismatch.
  if (name_mismatch_ || verify_error_ == X509_V_ERR_HOSTNAME_MISMATCH ||
      verify_error_ == X509_V_ERR_IP_ADDRESS_MISMATCH)
    return {Cause::TlsNameMismatch, "Server certificate: " + server_.subject + "\nAddress used: " +
                                        host_ + "\nNames it holds: " + server_.names()};
  if (verify_error_ != 0) {
    const std::string found = api_->X509_verify_cert_error_string(verify_error_);
    if (untrustedKind(verify_error_))
      return {Cause::TlsUntrusted, who + "\nTrusted CA: " + trusted_ + "\nFound: " + found};
    return {Cause::TlsExpired, who + "\nValid from " + server_.not_before + " to " +
                                   server_.not_after + "; now " + nowUtc()};
  }
  // These phrases point to a peer that does not speak TLS on this port, for example one sending
  // plain text or HTTP.
  const std::string text = lower(words_);
  const std::string system = "System message: " + (words_.empty() ? "none" : words_);
  if (hasAny(text, {"wrong version number", "unknown protocol", "packet length too long",
                    "record layer failure", "http request", "unexpected record", "bad record"}))
    return {Cause::TlsNotSpoken, system};
  // An alert from the server during the handshake concerns what the client sent: its
  // certificate (its own verification of the server's certificate is the verdict above).
  const bool about_client =
      hasAny(text, {"alert certificate required", "alert bad certificate", "alert unknown ca",
                    "alert certificate unknown", "alert access denied", "alert certificate",
                    "alert unsupported certificate", "alert handshake failure"});
  if (about_client || connection_closed || hasAny(text, {"unexpected eof"})) {
    // The fixed sentence is used only when the link closed and the library gave no words;
    // name_sent is false because the handshake never completed.
    return clientCertFailure(connection_closed && words_.empty()
                                 ? "The server closed the connection during the TLS handshake."
                                 : system,
                             false);
  }
  return {Cause::Other, words_.empty() ? std::string("the TLS handshake failed") : words_};
}

Failure TlsClient::closedAfterHandshake() const {
  // name_sent is true here, so a configured client certificate's subject and issuer are included
  // in the message.
  return clientCertFailure(
      "The server closed the connection after the TLS handshake, saying nothing.", true);
}

Failure TlsClient::clientCertFailure(const std::string& said, bool name_sent) const {
  // Without a configured client certificate, the paths that were looked for are listed; with one,
  // the failure is a refusal.
  if (!client_cert_)
    return {Cause::TlsClientCertMissing,
            "Looked for: " + cert_path_ + " and " + key_path_ + " (not there)\n" + said};
  const std::string sent =
      name_sent ? "\nSent: " + own_.subject + ", issued by " + own_.issuer : std::string();
  return {Cause::TlsClientCertRefused,
          "Client certificate: " + cert_path_ + "\nClient key: " + key_path_ + sent + "\n" + said};
}

std::string TlsClient::describe() const {
  // Before start there is nothing to describe; afterwards the result reads like "TLS 1.3,
  // <cipher>, server CN=..., issued by ...".
  if (!ssl_) return {};
  const OpenSsl& api = *api_;
  std::string version = api.SSL_get_version(ssl_);
  if (version == "TLSv1.3") version = "TLS 1.3";
  if (version == "TLSv1.2") version = "TLS 1.2";
  const SSL_CIPHER* cipher = api.SSL_get_current_cipher(ssl_);
  X509* peer = api.SSL_get1_peer_certificate(ssl_);
  const CertificateFacts f = factsOf(api, peer);
  if (peer) api.X509_free(peer);
  return version + ", " + (cipher ? api.SSL_CIPHER_get_name(cipher) : "(no cipher)") + ", server " +
         f.subject + ", issued by " + f.issuer;
}

}  // namespace qx::tls
