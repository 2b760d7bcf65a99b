// Redirects are followed only within the request's origin: a sign-in form or a session cookie
// never reaches another host or port.
#include <gtest/gtest.h>
#include <httplib.h>

#include <mutex>
#include <string>
#include <vector>

#include "http/http.hpp"
#include "support/posix/loopback_server.hpp"

using test_support::LoopbackServer;

namespace {

// What a server received: method, path and body of each request.
struct Seen {
  std::mutex mu;
  std::vector<std::string> requests;
  void add(const httplib::Request& req) {
    std::lock_guard lock(mu);
    requests.push_back(req.method + " " + req.path + " " + req.body);
  }
  std::vector<std::string> all() {
    std::lock_guard lock(mu);
    return requests;
  }
};

TEST(HttpRedirects, FollowedWithinTheOriginOnly) {
  Seen at_other;
  LoopbackServer other([&](httplib::Server& s) {
    s.set_pre_routing_handler([&](const httplib::Request& req, httplib::Response& res) {
      at_other.add(req);
      res.set_content("{\"success\": true}", "application/json");
      return httplib::Server::HandlerResponse::Handled;
    });
  });
  std::string location;  // where the service redirects /login to
  Seen at_service;
  LoopbackServer service([&](httplib::Server& s) {
    s.Post("/login", [&](const httplib::Request& req, httplib::Response& res) {
      at_service.add(req);
      res.status = 307;
      res.set_header("Location", location);
    });
    s.Post("/moved", [&](const httplib::Request& req, httplib::Response& res) {
      at_service.add(req);
      res.set_content("arrived", "text/plain");
    });
  });
  const std::string other_port = std::to_string(other.port());
  const std::string service_port = std::to_string(service.port());
  struct Case {
    std::string location;
    bool followed;
  };
  for (const auto& c : std::vector<Case>{
           {"/moved", true},
           {"moved", true},
           {"http://127.0.0.1:" + service_port + "/moved", true},
           {"http://127.0.0.1:" + other_port + "/login", false},
           {"//127.0.0.1:" + other_port + "/login", false},
           {"http://localhost:" + other_port + "/login", false},
           // The same port under another name is another origin too.
           {"http://localhost:" + service_port + "/moved", false},
       }) {
    location = c.location;
    http::Request req{.method = "POST", .url = service.url("/login")};
    req.body = "username=demo&password=secret";
    req.content_type = "application/x-www-form-urlencoded";
    req.headers = {{"Cookie", "tal-session=stored"}};
    auto reply = http::perform(req);
    if (c.followed) {
      ASSERT_TRUE(reply) << c.location << ": " << reply.error();
      EXPECT_EQ(reply->status, 200) << c.location;
      EXPECT_EQ(reply->body, "arrived") << c.location;
    } else {
      ASSERT_FALSE(reply) << c.location;
      EXPECT_EQ(reply.error(), http::CROSS_ORIGIN_REDIRECT) << c.location;
    }
  }
  EXPECT_TRUE(at_other.all().empty()) << at_other.all().front();
  // Every redirect within the origin carried the form on, every other one stopped at /login.
  size_t moved = 0;
  for (const auto& r : at_service.all())
    if (r.rfind("POST /moved ", 0) == 0) {
      ++moved;
      EXPECT_EQ(r, "POST /moved username=demo&password=secret");
    }
  EXPECT_EQ(moved, 3u);
}

}  // namespace
