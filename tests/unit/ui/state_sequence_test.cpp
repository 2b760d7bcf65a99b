// A component's state belongs to the thread its view runs on: debug builds end the process when
// another thread changes it (the owner carries the check, runtime/sequence_checker.hpp).
#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include "runtime/sequence_checker.hpp"
#include "support/ui_testing.hpp"

namespace {

class Count : public ui::Component {
 public:
  ui::Node render() override { return ui::span().id("count").text(std::to_string(*count)); }
  ui::State<int> count{*this, 0};
};

TEST(StateSequenceDeathTest, ASetFromAnotherThreadAborts) {
  if (!KORVANE_SEQUENCE_CHECKS) GTEST_SKIP() << "the checks are compiled out (NDEBUG)";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        ui::testing::Harness h(std::make_unique<Count>());
        h.root<Count>().count.set(1);  // the view's own thread: fine
        std::thread([&] { h.root<Count>().count.set(2); }).join();
      },
      "ui::State<.*>::set.* called on thread .*component\\.hpp:[0-9]+");
}

}  // namespace
