#include <gtest/gtest.h>

#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "runtime/runtime.hpp"
#include "runtime/spawn.hpp"

using namespace std::chrono_literals;
namespace asio = runtime::asio;

namespace {

runtime::Task<void> finish(bool fail) {
  co_await runtime::sleep_for(1ms);
  if (fail) throw std::runtime_error("boom");
}

// What the end callback heard: nothing yet, a clean end, or the failure's text.
std::optional<std::string> heard(std::exception_ptr e) {
  if (!e) return std::string();
  try {
    std::rethrow_exception(e);
  } catch (const std::exception& x) {
    return std::string(x.what());
  }
}

}  // namespace

TEST(Spawn, EndCallbackHearsHowTheTaskEnded) {
  struct Case {
    bool fail;
    std::string expected;
  };
  for (const Case& c : {Case{false, ""}, Case{true, "boom"}}) {
    asio::io_context ctx;
    std::optional<std::string> got;
    runtime::spawn(ctx.get_executor(), finish(c.fail), "test task",
                   [&](std::exception_ptr e) { got = heard(e); });
    ctx.run();  // returns once the task and its end have run
    ASSERT_TRUE(got.has_value()) << "fail=" << c.fail;
    EXPECT_EQ(*got, c.expected);
  }
}

TEST(Spawn, CallableKeepsItsCapturesUntilTheTaskEnds) {
  asio::io_context ctx;
  auto text = std::make_shared<std::string>("kept");
  std::weak_ptr<std::string> watch = text;
  std::string seen;
  bool ended = false;
  runtime::spawn(
      ctx.get_executor(),
      [text = std::move(text), &seen]() -> runtime::Task<void> {
        co_await runtime::sleep_for(1ms);
        seen = *text;  // read after a suspension: the lambda must still exist
      },
      "test callable", [&](std::exception_ptr e) { ended = !e; });
  ctx.run();
  EXPECT_TRUE(ended);
  EXPECT_EQ(seen, "kept");
  EXPECT_TRUE(watch.expired());  // and is released once the task is over
}
