// What a deployment trusts: certificates, versions of TLS, proxies with passwords.
#include <gtest/gtest.h>

#include <string>

#include "tests/reference_sdk/command_fixture.h"
#include "tests/reference_sdk/scripted_server.h"
#include "tests/reference_sdk/tls_store.h"

namespace reference_sdk {
namespace {

// What a shell sees of -5.
constexpr int kExitUnreachable = 251;

class PinnedStoreTest : public CommandTest {
 protected:
  PinnedStoreTest() {
    MakeCertificate(dir_.path(), "own",
                    {"-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"});
    MakeCertificate(dir_.path(), "other", {"-subj", "/CN=other"});
  }

  // A folder of trusted certificates in the place of the system's, with the store's own in it.
  void TrustOwnByFolder() {
    const std::string folder = dir_.Join("system");
    oru_test::MakeDirs(folder);
    oru_test::WriteFile(folder + "/own.pem", oru_test::ReadFile(dir_.Join("own.pem")));
    ASSERT_EQ(oru_test::RunChild({"/usr/bin/openssl", "rehash", folder}).exit_code, 0);
    Preload(ORU_NETWORK_LIBRARY_FAULTS);
    options_.env["ORU_TEST_CURL_CA_FOLDER"] = folder;
  }
};

TEST_F(PinnedStoreTest, ACertificateInTheSystemsFolderIsTrusted) {
  ASSERT_NO_FATAL_FAILURE(TrustOwnByFolder());
  const TlsStore store(dir_.path(), "own");
  EXPECT_EQ(Upload(store.Endpoint()).exit_code, 0);
}

TEST_F(PinnedStoreTest, AFileOfCertificatesTakesThePlaceOfTheSystemsFolder) {
  ASSERT_NO_FATAL_FAILURE(TrustOwnByFolder());
  const TlsStore store(dir_.path(), "own");
  options_.env["ORU_SDK_CA_FILE"] = dir_.Join("other.pem");
  EXPECT_EQ(Upload(store.Endpoint()).exit_code, kExitUnreachable);
  options_.env["ORU_SDK_CA_FILE"] = dir_.Join("own.pem");
  EXPECT_EQ(Upload(store.Endpoint()).exit_code, 0);
}

TEST_F(PinnedStoreTest, AStoreThatSpeaksOnlyAnOldTlsIsUnreachable) {
  // A machine that is set up to speak it.
  oru_test::WriteFile(dir_.Join("openssl.cnf"),
                      "openssl_conf = all\n[all]\nssl_conf = ssl\n[ssl]\nsystem_default = old\n"
                      "[old]\nMinProtocol = TLSv1\nCipherString = ALL:@SECLEVEL=0\n");
  options_.env["OPENSSL_CONF"] = dir_.Join("openssl.cnf");
  options_.env["ORU_SDK_CA_FILE"] = dir_.Join("own.pem");
  const TlsStore old(dir_.path(), "own", "1.1");
  EXPECT_EQ(Upload(old.Endpoint()).exit_code, kExitUnreachable);
  EXPECT_GT(old.Connections(), 0U);
}

TEST_F(PinnedStoreTest, NoPasswordOfAProxyIsSaid) {
  options_.env["no_proxy"] = "";
  // One that cannot be found, three that are no proxies.
  for (const char* proxy :
       {"http://user:hunter2@no-such-host.invalid:8080", "socks9://user:hunter2@127.0.0.1:1",
        "http://user:hunter2@[127.0.0.1:1", "http://user:hunter2@127.0.0.1:99999999"}) {
    options_.env["http_proxy"] = proxy;
    const auto run = Upload("http://127.0.0.1:9");
    EXPECT_EQ(run.exit_code, kExitUnreachable) << proxy << "\n" << run.err;
    ASSERT_EQ(SdkLines(run).size(), 1U) << run.err;
    EXPECT_EQ(run.err.find("hunter2"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("user:"), std::string::npos) << run.err;
  }
}

}  // namespace
}  // namespace reference_sdk
