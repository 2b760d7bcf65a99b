// Which authorities the TLS connections are handed, per platform.
#include "util/trust_store.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "support/scoped_env.hpp"

namespace {

TEST(TrustStore, TheSystemsFileOnMacosTheLibrariesDefaultElsewhere) {
  struct Case {
    const char* platform;
    std::optional<std::string> ssl_cert_file;  // none: unset
    std::optional<std::string> chosen;
  } cases[] = {
      // Not the OpenSSL build's folder (Homebrew's, absent on a customer's Mac).
      {"macos", std::nullopt, "/etc/ssl/cert.pem"},
      {"macos", "", "/etc/ssl/cert.pem"},
      {"macos", "/Users/me/ca.pem", "/Users/me/ca.pem"},
      // The distribution's store, found by the libraries themselves as before.
      {"linux", std::nullopt, std::nullopt},
      {"linux", "/home/me/ca.pem", std::nullopt},
      {"windows", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    test_support::ScopedEnv env("SSL_CERT_FILE", c.ssl_cert_file);
    EXPECT_EQ(util::tls::ca_file_for(c.platform), c.chosen)
        << c.platform << " " << c.ssl_cert_file.value_or("(unset)");
  }
}

}  // namespace
