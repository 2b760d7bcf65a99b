// The service calls against a service as deployments have it, each a small loopback server of
// the test's own: a clock that disagrees with this computer's, a load balancer's cookie, replies
// that break off, are huge or trickle in, and a sign-out the service never answers.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <iostream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <httplib.h>

#include "api/client.hpp"
#include "runtime/scope.hpp"
#include "support/client_deps.hpp"
#include "support/posix/loopback_server.hpp"
#include "support/temp_folder.hpp"
#include "support/waiting.hpp"

namespace api {
namespace {

using namespace std::chrono_literals;
using test_support::LoopbackServer;
using test_support::within;

constexpr const char* SIGNED_IN = R"({"success":true,"name":"Demo"})";

// Held shut until opened; opened at the latest when the test ends, before its server stops.
struct Gate {
  std::mutex mu;
  std::condition_variable cv;
  bool open = false;
  void wait() {
    std::unique_lock lock(mu);
    cv.wait(lock, [&] { return open; });
  }
  void release() {
    std::lock_guard lock(mu);
    open = true;
    cv.notify_all();
  }
};
struct ReleaseOnExit {
  Gate& gate;
  ~ReleaseOnExit() { gate.release(); }
};

// A body that never ends, one byte at a time: never slow enough for the stall limit.
void trickle(httplib::Response& res, Gate& gate) {
  res.set_chunked_content_provider("application/json", [&gate](size_t, httplib::DataSink& sink) {
    {
      std::unique_lock lock(gate.mu);
      if (gate.cv.wait_for(lock, 100ms, [&] { return gate.open; })) return false;
    }
    return sink.write(" ", 1);
  });
}

class UnrulyService : public ::testing::Test {
 protected:
  ApiClient client(const LoopbackServer& srv, ApiClient::Options options = {}) {
    options.base_url = srv.url("");
    options.session = store;
    options.deps = test_support::offline_client_deps();
    return ApiClient(std::move(options));
  }
  std::string session_file() { return test_support::read_all(folder / "session.json"); }

  test_support::TempFolder folder;
  std::shared_ptr<SessionManager> store =
      std::make_shared<SessionManager>(folder.path() / "session.json");
};

// The cookie's Expires is judged by this computer's clock, which may run ahead of the service's:
// the session is kept whatever it says, and travels with the load balancer's cookie.
TEST_F(UnrulyService, TheSessionCookieIsKeptWhateverThisClockSays) {
  std::string cookies_seen;
  std::mutex mu;
  LoopbackServer srv([&](httplib::Server& s) {
    s.Post("/login", [](const httplib::Request&, httplib::Response& res) {
      res.set_header("Set-Cookie",
                     "tal-session=abc; Expires=Thu, 01 Jan 1970 00:00:00 GMT; Path=/");
      res.set_header("Set-Cookie", "lb=node-2; Path=/");
      res.set_content(SIGNED_IN, "application/json");
    });
    s.Get("/api/auth/status", [&](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(mu);
      cookies_seen = req.get_header_value("Cookie");
      res.set_content(R"({"authenticated":true})", "application/json");
    });
  });
  http::clear_cookies();
  auto c = client(srv);
  auto login = runtime::block_on(c.login("demo", "demo", false));
  ASSERT_TRUE(login && login->success);
  EXPECT_EQ(store->get_cookie(), std::optional<std::string>("tal-session=abc"));
  EXPECT_NE(session_file().find("tal-session=abc"), std::string::npos);

  EXPECT_TRUE(runtime::block_on(c.verify_session()));
  std::lock_guard lock(mu);
  EXPECT_EQ(cookies_seen, "lb=node-2; tal-session=abc");
  http::clear_cookies();
}

// The body is read before the status is judged: one that broke off cannot be read, whatever the
// status, and is no made-up refusal.
TEST_F(UnrulyService, AnErrorReplyWhoseBodyBreaksOffIsUnreadable) {
  LoopbackServer srv([](httplib::Server& s) {
    s.Post("/login", [](const httplib::Request&, httplib::Response& res) {
      res.status = 502;
      res.set_content_provider(100, "application/json",
                               [](size_t offset, size_t, httplib::DataSink& sink) {
                                 if (offset > 0) return false;  // breaks off after 10 bytes
                                 sink.write("{\"success\"", 10);
                                 return true;
                               });
    });
  });
  auto c = client(srv);
  auto login = runtime::block_on(c.login("demo", "demo", false));
  ASSERT_FALSE(login) << (login->error ? *login->error : std::string("a reply"));
  EXPECT_EQ(login.error().kind, ApiError::Kind::Parse);
  EXPECT_FALSE(store->has_valid_session());
}

long peak_resident_kib() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  return 0;
}

// A reply of 400 MiB to sign-in ends at the client's bound as a network error; the memory it
// costs is that bound, not the reply.
TEST_F(UnrulyService, AHugeReplyIsANetworkErrorAndCostsOnlyTheBound) {
  constexpr size_t HUGE_REPLY = size_t(400) << 20;
  const std::string chunk(1 << 20, ' ');
  LoopbackServer srv([&](httplib::Server& s) {
    s.Post("/login", [&](const httplib::Request&, httplib::Response& res) {
      res.set_content_provider(
          HUGE_REPLY, "application/json", [&](size_t offset, size_t, httplib::DataSink& sink) {
            return sink.write(chunk.data(), std::min(chunk.size(), HUGE_REPLY - offset));
          });
    });
  });
  auto c = client(srv);
  std::ofstream("/proc/self/clear_refs") << "5";  // the peak starts again from here
  const long before = peak_resident_kib();
  auto login = runtime::block_on(c.login("demo", "demo", false));
  const long grown_mib = (peak_resident_kib() - before) / 1024;
  std::cout << "peak growth with a 400 MiB reply: " << grown_mib << " MiB\n";
  ASSERT_FALSE(login);
  EXPECT_EQ(login.error().to_string(), std::string("網路錯誤: ") + http::REPLY_TOO_LARGE);
  EXPECT_LT(grown_mib, 100);
}

// A reply that trickles in never meets the stall limit; the call's deadline ends it.
TEST_F(UnrulyService, ACallThatTricklesEndsAtItsDeadline) {
  Gate gate;
  LoopbackServer srv([&](httplib::Server& s) {
    s.Get("/api/notifications",
          [&](const httplib::Request&, httplib::Response& res) { trickle(res, gate); });
  });
  ReleaseOnExit release{gate};
  ASSERT_TRUE(store->save_session("tal-session=abc", "demo", "dev-1", true));
  ApiClient::Options options;
  options.deadline = 1s;
  auto c = client(srv, options);
  auto got = within(
      20s, [&] { return runtime::block_on(c.get_notifications(true)); }, [&] { gate.release(); });
  ASSERT_TRUE(got) << "still waiting after 20 s";
  ASSERT_FALSE(*got);
  EXPECT_EQ(got->error().kind, ApiError::Kind::Network);
}

// Pages whose calls hang are left: their calls end and the next page's calls run at once, however
// many were left hanging (more than the blocking pool has threads).
TEST_F(UnrulyService, CallsOfLeftPagesDoNotHoldTheNextPagesCalls) {
  Gate gate;
  std::atomic<int> hanging{0};
  LoopbackServer srv([&](httplib::Server& s) {
    s.new_task_queue = [] { return new httplib::ThreadPool(40); };
    s.Get("/api/notifications", [&](const httplib::Request&, httplib::Response& res) {
      ++hanging;
      trickle(res, gate);
    });
    s.Get("/api/customer/contract-status", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(
          R"({"user_id":"u-1","username":"demo","has_active_contract":false,"bindings":[]})",
          "application/json");
    });
  });
  ReleaseOnExit release{gate};
  ASSERT_TRUE(store->save_session("tal-session=abc", "demo", "dev-1", true));
  auto c = client(srv);
  runtime::Runtime rt;
  constexpr int PAGES = 24;
  // A call has ended once its coroutine is gone: its transfer has handed its end back to `rt`,
  // and nothing of it touches `rt` or `c` any more.
  std::atomic<int> ended{0};
  struct CountsItsEnd {
    std::atomic<int>& ended;
    ~CountsItsEnd() { ++ended; }
  };
  std::vector<std::unique_ptr<runtime::Scope>> pages;
  for (int i = 0; i < PAGES; ++i) {
    auto page = std::make_unique<runtime::Scope>(rt.executor());
    auto call = [&c, &ended]() -> runtime::Task<void> {
      CountsItsEnd count{ended};
      (void)co_await c.get_notifications(true);
    };
    runtime::asio::post(rt.executor(), [&page = *page, call] { page.spawn(call); });
    pages.push_back(std::move(page));
  }
  // Every pool thread is now held by a call of a page.
  ASSERT_TRUE(test_support::eventually([&] { return hanging.load() >= 16; }));
  std::promise<void> left;
  runtime::asio::post(rt.executor(), [&] {
    for (auto& p : pages) p->cancel();
    left.set_value();
  });
  left.get_future().wait();
  auto next = within(
      20s, [&] { return runtime::block_on(c.get_customer_contract_status()); },
      [&] { gate.release(); });
  ASSERT_TRUE(next) << "the next page's call waited behind the calls of the pages left";
  EXPECT_TRUE(*next);
  gate.release();
  ASSERT_TRUE(test_support::eventually([&] { return ended.load() == PAGES; }));
  std::promise<void> gone;
  runtime::asio::post(rt.executor(), [&] {
    pages.clear();
    gone.set_value();
  });
  gone.get_future().wait();
}

// Sign-out ends the session here before "/logout" goes out (with the cookie it had), so a service
// that never answers it keeps neither the page nor the cookie on disk.
TEST_F(UnrulyService, SignOutClearsTheSessionWhateverLogoutDoes) {
  Gate gate;
  std::mutex mu;
  std::optional<std::string> file_when_asked;
  std::string cookie_sent;
  LoopbackServer srv([&](httplib::Server& s) {
    s.Post("/logout", [&](const httplib::Request& req, httplib::Response& res) {
      {
        std::lock_guard lock(mu);
        file_when_asked = session_file();
        cookie_sent = req.get_header_value("Cookie");
      }
      gate.wait();
      res.set_content("bye", "text/plain");
    });
  });
  ReleaseOnExit release{gate};
  ASSERT_TRUE(store->save_session("tal-session=abc", "demo", "dev-1", true));
  ASSERT_TRUE(store->save_mqtt_info("broker-token", "127.0.0.1", 1883));
  ApiClient::Options options;
  options.sign_out_deadline = 500ms;
  auto c = client(srv, options);
  auto out = within(
      20s, [&] { return runtime::block_on(c.logout()); }, [&] { gate.release(); });
  ASSERT_TRUE(out) << "sign-out waited for the service";
  EXPECT_TRUE(*out);
  EXPECT_EQ(session_file().find("tal-session"), std::string::npos);
  EXPECT_EQ(session_file().find("broker-token"), std::string::npos);
  EXPECT_NE(session_file().find("dev-1"), std::string::npos);
  std::lock_guard lock(mu);
  ASSERT_TRUE(file_when_asked);
  EXPECT_EQ(file_when_asked->find("tal-session"), std::string::npos);
  EXPECT_EQ(cookie_sent, "tal-session=abc");
}

}  // namespace
}  // namespace api
