// The address rules: which service, package and redirect addresses the client may speak to.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "http/url_check.hpp"

namespace {

TEST(BaseAddress, HttpsOrLoopbackAsLibcurlReadsIt) {
  struct Case {
    const char* url;
    bool ok;
  };
  for (const auto& c : std::vector<Case>{{"https://service.example", true},
                                         {"https://service.example/api/", true},
                                         {"https://10.127.0.1", true},
                                         {"http://127.0.0.1:8080", true},
                                         {"http://127.9.8.7", true},
                                         {"http://127.5.6.7", true},
                                         {"http://127.255.255.255", true},
                                         {"http://localhost:1", true},
                                         {"http://[::1]:9", true},
                                         {"http://service.example", false},
                                         {"http://192.168.127.1", false},
                                         {"http://10.127.0.1", false},
                                         {"http://1.127.0.0", false},
                                         {"http://128.0.0.1", false},
                                         {"http://127.0.0.256", false},
                                         {"http://127.0.0.1.example.com", false},
                                         {"http://127.0.0.1.evil.example", false},
                                         {"http://localhost:1@evil.example/", false},
                                         {"http://127.0.0.1@evil.example/", false},
                                         {"http://localhost.evil/", false},
                                         {"http://localhost.evil.example/", false},
                                         {"http://service.localhost/", false},
                                         {"http://[::2]/", false},
                                         {"ftp://127.0.0.1", false},
                                         {"https://", false},
                                         {"not a url", false}}) {
    EXPECT_EQ(http::is_acceptable_base_url(c.url), c.ok) << c.url;
    EXPECT_EQ(!http::base_url_refusal(c.url), c.ok) << c.url;
  }
  EXPECT_EQ(*http::base_url_refusal("http://service.example"),
            "refusing the service address \"http://service.example\": it must start with https:// "
            "unless its host is a loopback address");
}

TEST(PackageAddress, HttpsOrLoopbackForALoopbackService) {
  struct Case {
    const char* url;
    const char* service;
    bool ok;
  };
  for (const auto& c : std::vector<Case>{
           {"https://cdn.example/p.tar.gz", "https://service.example", true},
           {"https://cdn.example/p.tar.gz", "http://127.0.0.1:8080", true},
           {"https://cdn.example/p.tar.gz", "", true},
           {"http://127.0.0.1:8080/p.tar.gz", "http://127.0.0.1:8080", true},
           {"http://localhost:9/p.tar.gz", "http://[::1]:8080", true},
           {"http://127.0.0.1:8080/p.tar.gz", "https://localhost", true},
           // A loopback package named by a service elsewhere: whoever answers on this computer.
           {"http://127.0.0.1:8080/p.tar.gz", "https://service.example", false},
           {"http://127.0.0.1:8080/p.tar.gz", "", false},
           {"http://127.0.0.1:8080/p.tar.gz", "http://service.example", false},
           {"http://cdn.example/p.tar.gz", "http://127.0.0.1:8080", false},
           {"http://10.127.0.1/p.tar.gz", "http://127.0.0.1:8080", false},
           {"http://service.localhost:8080/p.tar.gz", "http://127.0.0.1:8080", false},
           {"ftp://127.0.0.1/p.tar.gz", "http://127.0.0.1:8080", false},
           {"file:///tmp/p.tar.gz", "http://127.0.0.1:8080", false},
           {"p.tar.gz", "http://127.0.0.1:8080", false},
       }) {
    EXPECT_EQ(!http::download_url_refusal(c.url, c.service), c.ok)
        << c.url << " from " << c.service;
  }
}

TEST(Origin, SchemeHostAndPortMustAllMatch) {
  struct Case {
    const char* a;
    const char* b;
    bool same;
  };
  for (const auto& c : std::vector<Case>{
           {"http://127.0.0.1:8080/login", "http://127.0.0.1:8080/elsewhere?x=1", true},
           {"https://service.example/a", "https://service.example:443/b", true},
           {"http://127.0.0.1/a", "http://127.0.0.1:80/b", true},
           {"https://Service.Example/a", "https://service.example/b", true},
           {"http://127.0.0.1:8080/login", "http://127.0.0.1:8081/login", false},
           {"http://127.0.0.1:8080/login", "http://localhost:8080/login", false},
           {"https://service.example/a", "http://service.example/a", false},
           {"https://service.example/a", "https://service.example:8443/a", false},
           {"https://service.example/a", "https://evil.example/a", false},
           {"https://service.example/a", "", false},
       }) {
    EXPECT_EQ(http::same_origin(c.a, c.b), c.same) << c.a << " / " << c.b;
  }
}

TEST(Loopback, HostsThatNeverLeaveTheComputer) {
  for (const char* url :
       {"http://127.0.0.1", "https://127.5.6.7:1/x", "http://localhost/", "http://[::1]:8080"})
    EXPECT_TRUE(http::has_loopback_host(url)) << url;
  for (const char* url :
       {"http://192.168.127.1", "http://10.127.0.1", "http://127.0.0.1.example.com",
        "http://localhost.evil", "http://service.localhost", "nothing"})
    EXPECT_FALSE(http::has_loopback_host(url)) << url;
}

}  // namespace
