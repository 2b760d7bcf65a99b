// Every request ends: a connection that is never made, a service that never answers and a body
// that stops halfway fail at their limits, while a slow body that keeps moving is never cut.
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "http/http.hpp"
#include "support/posix/loopback_server.hpp"

using namespace std::chrono_literals;
using test_support::LoopbackServer;
using test_support::SilentListener;
using test_support::within;
using Clock = std::chrono::steady_clock;

namespace {

// Limits short enough for a test; the client's own are ten and thirty seconds.
http::Limits short_limits() {
  http::Limits limits;
  limits.connect = 1s;
  limits.stall_time = 1s;
  return limits;
}

// libcurl measures the speed over the last few seconds, so a few bytes that moved (the request
// itself, the start of a body) keep a limit of 1 byte per second met for several seconds more;
// a higher rate makes a stall show within the stall time.
http::Limits stall_limits() {
  http::Limits limits = short_limits();
  limits.stall_bytes_per_second = 1000;
  return limits;
}

TEST(HttpLimits, TheClientsOwnLimits) {
  const http::Limits limits;
  EXPECT_EQ(limits.connect, 10s);
  EXPECT_EQ(limits.stall_time, 30s);
  EXPECT_EQ(limits.stall_bytes_per_second, 1);
  EXPECT_EQ(http::Request{}.limits.connect, limits.connect);
}

// A listener that completes connections and never answers: the sign-in form goes out, nothing
// comes back. Without a limit the call would wait for ever and hold its worker thread.
TEST(HttpLimits, AServiceThatNeverAnswersFailsAtTheStallLimit) {
  for (const char* method : {"GET", "POST"}) {
    SilentListener silent;
    http::Request req{.method = method, .url = silent.url("/login")};
    if (std::string(method) == "POST") req.body = "username=a&password=b";
    req.limits = stall_limits();
    const auto started = Clock::now();
    auto result = within(
        15s, [&] { return http::perform(req); }, [&] { silent.close(); });
    ASSERT_TRUE(result) << method << ": still waiting after 15 s";
    ASSERT_FALSE(*result) << method;
    EXPECT_LT(Clock::now() - started, 8s) << method;
    EXPECT_NE(result->error().find("too slow"), std::string::npos) << result->error();
  }
}

// The queue of the listening port is full: the connection is never made.
TEST(HttpLimits, AConnectionThatIsNeverMadeFailsAtTheConnectLimit) {
  SilentListener full(/*fill_backlog=*/true);
  http::Request req{.url = full.url("/")};
  req.limits = short_limits();
  req.limits.stall_time = 60s;  // only the connect limit may end it
  const auto started = Clock::now();
  auto result = within(
      20s, [&] { return http::perform(req); }, [&] { full.close(); });
  ASSERT_TRUE(result) << "still connecting after 20 s";
  ASSERT_FALSE(*result);
  EXPECT_LT(Clock::now() - started, 8s);
  EXPECT_NE(result->error().find("Timeout"), std::string::npos) << result->error();
}

constexpr size_t MOVING_CHUNKS = 40;

class Trickle : public ::testing::Test {
 protected:
  // /moving sends 8 bytes at once and then every 100 ms, for 4 s (80 bytes a second, far above
  // the 1 byte a second allowed); /stalled sends 8 bytes, then nothing for as long as the test
  // runs.
  Trickle()
      : srv([this](httplib::Server& s) {
          s.Get("/moving", [](const httplib::Request&, httplib::Response& res) {
            res.set_chunked_content_provider("application/octet-stream",
                                             [](size_t offset, httplib::DataSink& sink) {
                                               if (offset >= MOVING_CHUNKS * 8) {
                                                 sink.done();
                                                 return true;
                                               }
                                               if (offset > 0) std::this_thread::sleep_for(100ms);
                                               return sink.write("01234567", 8);
                                             });
          });
          s.Get("/stalled", [this](const httplib::Request&, httplib::Response& res) {
            res.set_chunked_content_provider("application/octet-stream",
                                             [this](size_t offset, httplib::DataSink& sink) {
                                               if (offset == 0) return sink.write("01234567", 8);
                                               while (!stop.load())
                                                 std::this_thread::sleep_for(20ms);
                                               return false;
                                             });
          });
        }) {}
  ~Trickle() override { stop = true; }

  std::atomic<bool> stop{false};
  LoopbackServer srv;
};

TEST_F(Trickle, ASlowBodyThatKeepsMovingIsNotCut) {
  // Streamed, as a package download is, and read whole, as a reply is.
  for (bool streamed : {true, false}) {
    http::Request req{.url = srv.url("/moving")};
    req.limits = short_limits();
    // libcurl updates its speed once a second: a stall time of one second can meet a reading
    // taken before the first byte arrived.
    req.limits.stall_time = 2s;
    std::string body;
    if (streamed)
      req.on_chunk = [&](std::string_view chunk) {
        body.append(chunk);
        return true;
      };
    const auto started = Clock::now();
    auto reply = http::perform(req);
    ASSERT_TRUE(reply) << reply.error();
    if (!streamed) body = reply->body;
    EXPECT_EQ(body.size(), MOVING_CHUNKS * 8) << "streamed: " << streamed;
    // Longer than the stall limit: only a limit on the whole transfer would have cut it.
    EXPECT_GT(Clock::now() - started, 3s);
  }
}

TEST_F(Trickle, ABodyThatStopsFailsAtTheStallLimit) {
  for (bool streamed : {true, false}) {
    http::Request req{.url = srv.url("/stalled")};
    if (streamed) req.on_chunk = [](std::string_view) { return true; };
    req.limits = stall_limits();
    const auto started = Clock::now();
    auto result = within(
        15s, [&] { return http::perform(req); }, [&] { stop = true; });
    ASSERT_TRUE(result) << "still waiting after 15 s";
    EXPECT_LT(Clock::now() - started, 8s);
    // A reply whose body broke off keeps its status but says so; a stream fails.
    if (streamed) {
      EXPECT_FALSE(*result);
    } else if (*result) {
      EXPECT_TRUE((*result)->body_incomplete);
    }
  }
}

}  // namespace

namespace {

// A transfer whose awaiting task is cancelled (its page was left) ends at once, however patient
// the limits are, and frees its pool thread.
TEST(HttpLimits, CancellingTheAwaitingTaskAbortsTheTransfer) {
  SilentListener silent;
  runtime::asio::io_context ctx;
  runtime::asio::cancellation_signal cancel;
  std::optional<http::Result> outcome;
  runtime::asio::co_spawn(
      ctx, http::fetch({.url = silent.url("/api/notifications")}),
      runtime::asio::bind_cancellation_slot(
          cancel.slot(), [&](std::exception_ptr, http::Result r) { outcome = std::move(r); }));
  // Runs once the fetch is waiting on the pool.
  runtime::asio::post(ctx, [&] { cancel.emit(runtime::asio::cancellation_type::terminal); });
  auto ended = within(
      20s, [&] { return ctx.run(); }, [&] { silent.close(); });
  ASSERT_TRUE(ended) << "the transfer went on after its task was cancelled";
  ASSERT_TRUE(outcome);
  ASSERT_FALSE(*outcome);
  EXPECT_EQ(outcome->error(), "transfer aborted");
}

}  // namespace
