// The host check of +tls ports: a server certificate counts for a host only by its
// subjectAltName, with certificates made by openssl in a temporary folder.

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "platform/qt/tls_client.h"
#include "test_pki.h"

namespace qx {
namespace {

using testsupport::TestPki;

TEST(TlsHostCheck, OnlyTheSubjectAltNameCounts) {
  if (const auto why = TestPki::missing()) GTEST_SKIP() << *why;
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  TestPki pki(dir.path().toStdString());
  ASSERT_TRUE(pki.ca("ca"));
  ASSERT_TRUE(pki.issue("server", "ca", "cn-only.example",
                        "DNS:*.example.net,DNS:Box.Local,IP:127.0.0.7,IP:::1"));
  std::string problem;
  const auto pem = ReadSmallFile(pki.pem("server").string(), problem);
  ASSERT_TRUE(pem) << problem;
  const auto certs = tls::TlsClient::ReadCertificates(*pem, problem);
  ASSERT_TRUE(certs) << problem;
  ASSERT_EQ(certs->size(), 1U);
  const tls::CertificateFacts& cert = certs->front();

  const struct {
    const char* host;
    bool matches;
  } cases[] = {
      {"box.local", true},         // names compare without case
      {"BOX.LOCAL", true},         //
      {"a.example.net", true},     // the wildcard stands for one whole left-most label
      {"example.net", false},      //
      {"a.b.example.net", false},  //
      {".example.net", false},     //
      {"127.0.0.7", true},         // addresses by the IP entries
      {"127.0.0.8", false},        //
      {"::1", true},               //
      {"0:0::1", true},            // the same address written otherwise
      {"cn-only.example", false},  // the common name does not count
      {"box.local.", false},       //
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.host);
    EXPECT_EQ(tls::MatchesHost(cert, c.host), c.matches);
  }
  EXPECT_EQ(cert.names(), "DNS:*.example.net, DNS:Box.Local, IP:127.0.0.7, IP:::1");
  EXPECT_EQ(cert.subject, "CN=cn-only.example");
  EXPECT_EQ(cert.issuer, "CN=ca");
}

}  // namespace
}  // namespace qx
