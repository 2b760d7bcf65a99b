#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <thread>

#include "runtime/collect.hpp"
#include "runtime/runtime.hpp"

TEST(CollectOnPool, RunsOffTheCallersThreadAndCarriesTheValueBack) {
  const auto caller = std::this_thread::get_id();
  auto got = runtime::block_on(runtime::collect_on_pool([] { return std::this_thread::get_id(); }));
  ASSERT_TRUE(got.has_value());
  EXPECT_NE(*got, caller);
}

TEST(CollectOnPool, WhatTheCollectorThrewComesBackAsItsText) {
  struct Case {
    std::function<int()> collect;
    std::string expected;
  };
  const Case cases[] = {
      {[]() -> int { throw std::runtime_error("sysctl missing"); }, "sysctl missing"},
      {[]() -> int { throw 42; }, "unknown failure"},
  };
  for (const auto& c : cases) {
    auto got = runtime::block_on(runtime::collect_on_pool(c.collect));
    ASSERT_FALSE(got.has_value()) << c.expected;
    EXPECT_EQ(runtime::collect_failure_text(got.error()), c.expected);
  }
}
