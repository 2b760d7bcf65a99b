#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <thread>

#include "http/http.hpp"
#include "http/set_cookie.hpp"
#include "support/posix/loopback_server.hpp"

using namespace std::chrono_literals;

using test_support::LoopbackServer;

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

// The stored session travels with whatever else the service has set (a load balancer's
// stickiness cookie), in one Cookie header, and in place of the store's cookie of its name.
TEST(Http, ARequestThatCarriesItsOwnCookieSendsItWithTheStoresOthers) {
  LoopbackServer srv([](httplib::Server& s) {
    s.Get("/set", [](const httplib::Request&, httplib::Response& res) {
      res.set_header("Set-Cookie", "tal-session=from-jar; Path=/; HttpOnly");
    });
    s.Get("/echo", [](const httplib::Request& req, httplib::Response& res) {
      std::string all;
      auto [first, last] = req.headers.equal_range("Cookie");
      for (auto it = first; it != last; ++it) all += "[" + it->second + "]";
      res.set_content(all, "text/plain");
      res.set_header("Set-Cookie", "rotated=1; Path=/");
    });
  });
  http::clear_cookies();
  ASSERT_TRUE(http::perform({.url = srv.url("/set")}));
  EXPECT_EQ(http::perform({.url = srv.url("/echo")})->body, "[tal-session=from-jar]");
  http::Request own{.url = srv.url("/echo")};
  own.headers = {{"Cookie", "tal-session=stored"}};
  EXPECT_EQ(http::perform(own)->body, "[rotated=1; tal-session=stored]");
  // What the service set in reply to that request is still kept for the later ones.
  EXPECT_EQ(http::perform({.url = srv.url("/echo")})->body, "[rotated=1]");
  http::Request without_store{.url = srv.url("/echo")};
  without_store.use_cookie_store = false;
  EXPECT_EQ(http::perform(without_store)->body, "");
  http::clear_cookies();
  EXPECT_EQ(http::perform({.url = srv.url("/echo")})->body, "");
}

// A reply held in memory ends at its bound: a service cannot make the client hold what it likes.
TEST(Http, ARepliesBodyEndsAtItsBound) {
  LoopbackServer srv([](httplib::Server& s) {
    s.Get("/body", [](const httplib::Request& req, httplib::Response& res) {
      res.set_content(std::string(std::stoul(req.get_param_value("n")), 'x'), "text/plain");
    });
  });
  struct Case {
    size_t bound;
    size_t sent;
    bool kept;
  };
  for (const auto& c : std::vector<Case>{{http::MAX_BODY_BYTES, http::MAX_BODY_BYTES, true},
                                         {http::MAX_BODY_BYTES, http::MAX_BODY_BYTES + 1, false},
                                         {1000, 1000, true},
                                         {1000, 1001, false},
                                         {1000, 0, true}}) {
    http::Request req{.url = srv.url("/body?n=" + std::to_string(c.sent))};
    req.max_body_bytes = c.bound;
    auto reply = http::perform(req);
    if (c.kept) {
      ASSERT_TRUE(reply) << c.sent << ": " << reply.error();
      EXPECT_EQ(reply->body.size(), c.sent);
    } else {
      ASSERT_FALSE(reply) << c.sent;
      EXPECT_EQ(reply.error(), http::REPLY_TOO_LARGE);
    }
  }
  // The default bound is the client's own.
  EXPECT_EQ(http::Request{}.max_body_bytes, http::MAX_BODY_BYTES);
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

// A deletion cookie in reply to a request with its own Cookie header deletes; it never turns into
// an empty cookie on later requests.
TEST(Http, DeletionCookiesDeleteAndExpiredOnesAreNotSent) {
  LoopbackServer srv([](httplib::Server& s) {
    s.Get("/set", [](const httplib::Request& req, httplib::Response& res) {
      res.set_header("Set-Cookie", req.get_param_value("c"));
    });
    s.Get("/echo", [](const httplib::Request& req, httplib::Response& res) {
      res.set_content(req.get_header_value("Cookie"), "text/plain");
    });
  });
  struct Case {
    const char* set_cookie;
    const char* sent_afterwards;
  };
  for (auto c : {Case{"gone=; Max-Age=0; Path=/", ""}, Case{"gone=x; Max-Age=-1", ""},
                 Case{"gone=x; Expires=Thu, 01 Jan 1970 00:00:00 GMT", ""},
                 Case{"kept=x; Max-Age=3600", "kept=x"},
                 Case{"kept=x; Expires=Fri, 01 Jan 2100 00:00:00 GMT", "kept=x"},
                 Case{"kept=x", "kept=x"}}) {
    http::clear_cookies();
    // First the engine holds a value, then a reply to a request carrying its own Cookie header
    // sets or deletes it.
    std::string name = std::string(c.set_cookie).substr(0, 4);
    http::Request prime{.url = srv.url("/set?c=" + http::url_encode(name + "=old"))};
    ASSERT_TRUE(http::perform(prime));
    http::Request own{.url = srv.url("/set?c=" + http::url_encode(c.set_cookie))};
    own.headers = {{"Cookie", "tal-session=stored"}};
    ASSERT_TRUE(http::perform(own));
    EXPECT_EQ(http::perform({.url = srv.url("/echo")})->body, c.sent_afterwards) << c.set_cookie;
  }
  http::clear_cookies();
}

TEST(SetCookie, ExpiryAttributes) {
  const std::int64_t now = 1'800'000'000;
  struct Case {
    const char* header;
    bool deletes;
    std::optional<std::int64_t> expires_at;
  };
  for (const auto& c : std::vector<Case>{
           {"a=1", false, std::nullopt},
           {"a=; Max-Age=0", true, now},
           {"a=1; max-age=60", false, now + 60},
           {"a=1; Max-Age=60; Expires=Thu, 01 Jan 1970 00:00:00 GMT", false, now + 60},
           {"a=1; Expires=Thu, 01 Jan 1970 00:00:00 GMT", true, 0},
           {"a=1; Max-Age=soon", false, std::nullopt},
       }) {
    auto got = http::parse_set_cookie(c.header, now);
    ASSERT_TRUE(got) << c.header;
    EXPECT_EQ(got->deletes, c.deletes) << c.header;
    EXPECT_EQ(got->expires_at, c.expires_at) << c.header;
  }
  EXPECT_FALSE(http::parse_set_cookie("no pair here", now));
}

// A reply whose body breaks off keeps its status (the request was taken) and says the body is a
// fragment; a streamed transfer still fails.
TEST(Http, ABodyThatBreaksOffKeepsTheStatus) {
  LoopbackServer srv([](httplib::Server& s) {
    s.Post("/report", [](const httplib::Request&, httplib::Response& res) {
      res.set_content_provider(100, "application/json",
                               [](size_t offset, size_t, httplib::DataSink& sink) {
                                 if (offset > 0) return false;  // breaks off after 10 bytes
                                 sink.write("{\"success\"", 10);
                                 return true;
                               });
    });
  });
  http::Request post{.method = "POST", .url = srv.url("/report")};
  post.body = "{}";
  auto reply = http::perform(post);
  ASSERT_TRUE(reply) << reply.error();
  EXPECT_EQ(reply->status, 200);
  EXPECT_TRUE(reply->body_incomplete);

  http::Request streamed{.method = "POST", .url = srv.url("/report")};
  streamed.body = "{}";
  streamed.on_chunk = [](std::string_view) { return true; };
  EXPECT_FALSE(http::perform(streamed));
}
