// Which host names count as this computer (plain traffic may go only there).
#include "util/loopback.hpp"

#include <gtest/gtest.h>

namespace {

TEST(Loopback, HostsThatNameThisComputer) {
  struct Case {
    const char* host;
    bool loopback;
  } cases[] = {
      {"localhost", true},
      {"127.0.0.1", true},
      {"127.1.2.3", true},
      {"::1", true},
      {"[::1]", true},
      {"128.0.0.1", false},
      {"10.0.0.1", false},
      {"broker.example", false},
      {"localhost.example", false},
      {"127.0.0.1.example", false},
      {"::ffff:10.0.0.1", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(util::is_loopback_host(c.host), c.loopback) << c.host;
}

}  // namespace
