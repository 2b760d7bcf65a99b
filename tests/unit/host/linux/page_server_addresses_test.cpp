// The page server against slow connections from many loopback source addresses, as any local
// user can open them: every address of 127/8 reaches the server, so a bound kept per address
// holds none of them back. Linux: only there does the whole of 127/8 answer without setup.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <httplib.h>

#include "host/browser_host.hpp"
#include "runtime/runtime.hpp"
#include "support/waiting.hpp"

namespace {

using namespace std::chrono_literals;

class PlainPage : public ui::Component {
 public:
  ui::Node render() override { return ui::p().id("hello").text("hello"); }
};

int connect_from_address(const std::string& source, uint16_t port) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in from{};
  from.sin_family = AF_INET;
  ::inet_pton(AF_INET, source.c_str(), &from.sin_addr);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(port);
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) == 0 &&
      ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0)
    return fd;
  if (fd >= 0) ::close(fd);
  return -1;
}

// Connections the kernel holds for the listener on `port` that the server has not accepted yet
// (the listen queue), from the system's table of TCP sockets; -1 when it cannot be read.
int accept_queue(uint16_t port) {
  std::ifstream in("/proc/self/net/tcp");
  std::string line;
  std::getline(in, line);
  while (std::getline(in, line)) {
    std::istringstream cols(line);
    std::string slot, local, remote, state, queues;
    if (!(cols >> slot >> local >> remote >> state >> queues) || state != "0A") continue;
    unsigned local_port = 0;
    if (std::sscanf(local.c_str(), "%*8x:%x", &local_port) != 1 || local_port != port) continue;
    unsigned tx = 0, rx = 0;
    if (std::sscanf(queues.c_str(), "%x:%x", &tx, &rx) == 2) return static_cast<int>(rx);
  }
  return -1;
}

TEST(PageServerAddresses, SlowConnectionsFromManyAddressesDoNotStallThePage) {
  runtime::Runtime rt;
  auto started = host::BrowserHost::start(0, [] { return std::make_unique<PlainPage>(); },
                                          rt.executor(), {.title = "T"});
  ASSERT_TRUE(started) << started.error();
  auto host = std::move(*started);
  const uint16_t port = host->port();
  const std::string slow_request =
      "GET /?token=x HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\nX-Slow: ";

  // 300 connections from 150 addresses (127.0.1.x and 127.0.2.x, two from each) that never
  // finish their request. Each waits for room in the listen queue first: it is short, and a
  // connection the kernel drops there comes back only a second later.
  std::vector<int> slow;
  for (int n = 0; n < 300; ++n) {
    ASSERT_TRUE(test_support::eventually([&] { return accept_queue(port) < 2; }, 5s, 1ms))
        << "the server stopped accepting";
    const std::string source =
        "127.0." + std::to_string(1 + n / 150) + "." + std::to_string(1 + (n % 150) / 2);
    int fd = connect_from_address(source, port);
    ASSERT_GE(fd, 0) << source;
    slow.push_back(fd);
    ASSERT_EQ(::send(fd, slow_request.data(), slow_request.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(slow_request.size()));
  }

  httplib::Client page("127.0.0.1", port);
  page.set_connection_timeout(2, 0);
  page.set_read_timeout(2, 0);
  for (int i = 0; i < 3; ++i) {
    auto asked = std::chrono::steady_clock::now();
    auto res = page.Get("/?token=" + host->token());
    ASSERT_TRUE(res) << "the page got no answer, request " << i;
    EXPECT_EQ(res->status, 200);
    EXPECT_LT(std::chrono::steady_clock::now() - asked, 2s) << "request " << i;
  }
  for (int fd : slow) ::close(fd);
  host->stop();
  rt.stop();
}

}  // namespace
