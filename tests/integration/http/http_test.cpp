#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <thread>

#include "http/http.hpp"

using namespace std::chrono_literals;

namespace {

// A loopback server on a free port, stopped when the test ends.
class LoopbackServer {
 public:
  explicit LoopbackServer(std::function<void(httplib::Server&)> routes) {
    server_.set_keep_alive_timeout(1);
    routes(server_);
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(1ms);
  }
  ~LoopbackServer() {
    server_.stop();
    thread_.join();
  }
  std::string url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }
  httplib::Server& server() { return server_; }

 private:
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
};

}  // namespace

TEST(Http, RepliesCarryStatusHeadersAndEverySetCookieInOrder) {
  LoopbackServer srv([](httplib::Server& s) {
    s.Post("/login", [](const httplib::Request& req, httplib::Response& res) {
      res.status = 418;
      res.set_header("Set-Cookie", "first=1; Path=/");
      res.set_header("Set-Cookie", "tal-session=abc; HttpOnly");
      res.set_content(req.get_header_value("Content-Type") + "|" + req.body + "|" +
                          req.get_header_value("X-Extra"),
                      "text/plain");
    });
  });
  http::Request req{.method = "POST", .url = srv.url("/login")};
  req.headers = {{"X-Extra", "yes"}};
  req.body = http::form_encode({{"username", "a b&c"}, {"remember_me", "true"}});
  req.content_type = "application/x-www-form-urlencoded";
  auto reply = http::perform(req);
  ASSERT_TRUE(reply) << reply.error();
  EXPECT_EQ(reply->status, 418);
  EXPECT_EQ(http::status_text(reply->status), "418 I'm a teapot");
  EXPECT_EQ(reply->set_cookies,
            (std::vector<std::string>{"first=1; Path=/", "tal-session=abc; HttpOnly"}));
  EXPECT_EQ(reply->body, "application/x-www-form-urlencoded|username=a+b%26c&remember_me=true|yes");
}

TEST(Http, CookiesSetByTheServiceComeBackOnLaterRequests) {
  LoopbackServer srv([](httplib::Server& s) {
    s.Get("/set", [](const httplib::Request&, httplib::Response& res) {
      res.set_header("Set-Cookie", "jar-test=42; Path=/");
    });
    s.Get("/echo", [](const httplib::Request& req, httplib::Response& res) {
      res.set_content(req.get_header_value("Cookie"), "text/plain");
    });
  });
  ASSERT_TRUE(http::perform({.url = srv.url("/set")}));
  // From another thread, so from another pooled handle if one is busy: the store is shared.
  std::string seen;
  std::thread([&] { seen = http::perform({.url = srv.url("/echo")})->body; }).join();
  EXPECT_NE(seen.find("jar-test=42"), std::string::npos);
}

TEST(Http, ARequestThatCarriesItsOwnCookieHeaderSendsOnlyThatOne) {
  LoopbackServer srv([](httplib::Server& s) {
    s.Get("/set", [](const httplib::Request&, httplib::Response& res) {
      res.set_header("Set-Cookie", "tal-session=from-jar; Path=/");
    });
    s.Get("/echo", [](const httplib::Request& req, httplib::Response& res) {
      std::string all;
      for (size_t i = 0; i < req.get_header_value_count("Cookie"); ++i)
        all += "[" + req.get_header_value("Cookie", i) + "]";
      res.set_content(all, "text/plain");
      res.set_header("Set-Cookie", "rotated=1; Path=/");
    });
  });
  http::clear_cookies();
  ASSERT_TRUE(http::perform({.url = srv.url("/set")}));
  EXPECT_EQ(http::perform({.url = srv.url("/echo")})->body, "[tal-session=from-jar]");
  http::Request own{.url = srv.url("/echo")};
  own.headers = {{"Cookie", "tal-session=stored"}};
  EXPECT_EQ(http::perform(own)->body, "[tal-session=stored]");
  // What the service set in reply to that request is still kept for the later ones.
  EXPECT_NE(http::perform({.url = srv.url("/echo")})->body.find("rotated=1"), std::string::npos);
  http::Request without_store{.url = srv.url("/echo")};
  without_store.use_cookie_store = false;
  EXPECT_EQ(http::perform(without_store)->body, "");
  http::clear_cookies();
  EXPECT_EQ(http::perform({.url = srv.url("/echo")})->body, "");
}

TEST(Http, ConsecutiveCallsReuseOneConnection) {
  std::atomic<int> accepted{0};
  LoopbackServer srv([&](httplib::Server& s) {
    s.set_socket_options([&](int) { ++accepted; });
    s.Get("/x", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("x", "text/plain");
    });
  });
  auto before = http::connections_opened();
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(http::perform({.url = srv.url("/x")}));
  EXPECT_EQ(http::connections_opened() - before, 1u);
  EXPECT_EQ(accepted.load(), 1);
}

TEST(Http, TransportFailuresTimeLimitsAndAbortsAreErrors) {
  LoopbackServer srv([](httplib::Server& s) {
    s.Get("/slow", [](const httplib::Request&, httplib::Response& res) {
      std::this_thread::sleep_for(1500ms);
      res.set_content("late", "text/plain");
    });
    s.Get("/big", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(std::string(4 << 20, 'x'), "application/octet-stream");
    });
  });
  auto refused = http::perform({.url = "http://127.0.0.1:1/"});
  ASSERT_FALSE(refused);
  EXPECT_FALSE(refused.error().empty());

  auto late = http::perform({.url = srv.url("/slow"), .timeout = 200ms});
  ASSERT_FALSE(late);
  EXPECT_NE(late.error().find("timed out"), std::string::npos) << late.error();

  size_t got = 0;
  http::Request stream{.url = srv.url("/big")};
  std::optional<uint64_t> announced;
  stream.on_headers = [&](const http::Reply& r) { announced = r.content_length; };
  stream.on_chunk = [&](std::string_view chunk) {
    got += chunk.size();
    return got < (1 << 20);
  };
  auto aborted = http::perform(stream);
  ASSERT_FALSE(aborted);
  EXPECT_EQ(aborted.error(), "transfer aborted");
  EXPECT_EQ(announced, std::optional<uint64_t>(4 << 20));
  EXPECT_LT(got, size_t(4 << 20));
}

TEST(Http, FetchAwaitsOnTheBlockingPool) {
  LoopbackServer srv([](httplib::Server& s) {
    s.Get("/x", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("hello", "text/plain");
    });
  });
  auto reply = runtime::block_on(http::fetch({.url = srv.url("/x")}));
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->body, "hello");
}
