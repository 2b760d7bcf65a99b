// The page server under clients that do not play along, on real loopback sockets: connections
// that send their request a byte at a time, and a body far larger than any page event.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <httplib.h>

#include "host/browser_host.hpp"
#include "runtime/runtime.hpp"
#include "support/waiting.hpp"
#include "ui/event.hpp"

namespace {

using namespace std::chrono_literals;

class QuietPage : public ui::Component {
 public:
  ui::Node render() override { return ui::p().id("hello").text("hello"); }
};

int connect_to(uint16_t port) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) return fd;
  if (fd >= 0) ::close(fd);
  return -1;
}

bool send_all(int fd, const std::string& text) {
  return ::send(fd, text.data(), text.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(text.size());
}

// What the server answers within `limit`, until it closes the connection or the time is up.
std::string answer_within(int fd, std::chrono::milliseconds limit) {
  std::string got;
  auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
    char buf[4096];
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) break;
    got.append(buf, static_cast<size_t>(n));
  }
  return got;
}

// Whether the server has closed the connection (end of stream or reset).
bool closed_by_server(int fd) {
  pollfd p{fd, POLLIN, 0};
  if (::poll(&p, 1, 0) <= 0) return false;
  char c;
  return ::recv(fd, &c, 1, MSG_DONTWAIT) <= 0;
}

struct PageServerTest : ::testing::Test {
  void SetUp() override {
    auto started = host::BrowserHost::start(0, [] { return std::make_unique<QuietPage>(); },
                                            rt.executor(), {.title = "T"});
    ASSERT_TRUE(started) << started.error();
    host = std::move(*started);
    host_header = "Host: 127.0.0.1:" + std::to_string(host->port()) + "\r\n";
  }
  void TearDown() override {
    dripping = false;
    if (drip.joinable()) drip.join();
    for (int fd : slow) ::close(fd);
    if (host) host->stop();
    rt.stop();
  }

  runtime::Runtime rt;
  std::unique_ptr<host::BrowserHost> host;
  std::string host_header;
  std::vector<int> slow;
  std::atomic<bool> dripping{true};
  std::thread drip;
};

// Connections that never finish their request (and carry no token) neither stall the page nor
// stay open: each goes when its read deadline passes, or when too many are waiting.
TEST_F(PageServerTest, SlowConnectionsNeitherStallThePageNorStay) {
  for (int i = 0; i < 40; ++i) {
    int fd = connect_to(host->port());
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(send_all(fd, "GET /?token=x HTTP/1.1\r\n" + host_header + "X-Slow: "));
    slow.push_back(fd);
  }
  // A byte now and then: each read of the server sees progress in time.
  drip = std::thread([this] {
    while (dripping) {
      for (int fd : slow) (void)send_all(fd, "a");
      std::this_thread::sleep_for(300ms);
    }
  });
  std::this_thread::sleep_for(500ms);

  httplib::Client page("127.0.0.1", host->port());
  page.set_connection_timeout(2, 0);
  page.set_read_timeout(2, 0);
  for (int i = 0; i < 3; ++i) {
    auto started = std::chrono::steady_clock::now();
    auto res = page.Get("/?token=" + host->token());
    ASSERT_TRUE(res) << "the page got no answer, request " << i;
    EXPECT_EQ(res->status, 200);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 2s);
  }

  // Past the read deadline (5 s) every slow connection has been closed by the server.
  EXPECT_TRUE(test_support::eventually(
      [&] {
        for (int fd : slow)
          if (!closed_by_server(fd)) return false;
        return true;
      },
      9s, 100ms));
}

// A body's size is refused from its declared length before any of it is read; only page events
// take a body at all.
TEST_F(PageServerTest, BodiesAreRefusedBeforeTheyAreRead) {
  const std::string token = "X-Korvane-Token: " + host->token() + "\r\n";
  struct Case {
    const char* what;
    std::string request;
    std::string status;
  } cases[] = {
      {"100 MB event with the token",
       "POST /event HTTP/1.1\r\n" + host_header + token +
           "Content-Type: application/json\r\nContent-Length: 104857600\r\n\r\n",
       "413"},
      {"one byte over the limit",
       "POST /event HTTP/1.1\r\n" + host_header + token +
           "Content-Type: application/json\r\nContent-Length: 65537\r\n\r\n",
       "413"},
      {"a chunked event",
       "POST /event HTTP/1.1\r\n" + host_header + token +
           "Content-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n",
       "411"},
      {"a body on a page request",
       "GET /?token=" + host->token() + " HTTP/1.1\r\n" + host_header +
           "Content-Length: 1000000\r\n\r\n",
       "400"},
      {"a length that is no number",
       "POST /event HTTP/1.1\r\n" + host_header + token +
           "Content-Type: application/json\r\nContent-Length: 12abc\r\n\r\n",
       "400"},
  };
  for (const auto& c : cases) {
    int fd = connect_to(host->port());
    ASSERT_GE(fd, 0) << c.what;
    ASSERT_TRUE(send_all(fd, c.request)) << c.what;
    auto started = std::chrono::steady_clock::now();
    std::string answer = answer_within(fd, 3s);
    ::close(fd);
    EXPECT_EQ(answer.substr(0, 12), "HTTP/1.1 " + c.status) << c.what << ": " << answer;
    EXPECT_LT(std::chrono::steady_clock::now() - started, 2s) << c.what;
  }

  // An event of a normal size still arrives.
  httplib::Client client("127.0.0.1", host->port());
  client.set_read_timeout(2, 0);
  auto res = client.Post("/event", {{"X-Korvane-Token", host->token()}},
                         ui::page_event_json({"h0", "click", "", false}), "application/json");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 204);
}

}  // namespace
