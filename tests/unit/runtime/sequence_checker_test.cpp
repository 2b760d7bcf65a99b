// The debug-build thread checks: a checker binds to the thread of its first check, passes there,
// ends the process on any other thread, and binds again after a detach. Release builds keep
// nothing of it.
#include <gtest/gtest.h>

#include <thread>
#include <type_traits>

#include "runtime/runtime.hpp"
#include "runtime/scope.hpp"
#include "runtime/sequence_checker.hpp"

namespace {

// Whether `checker` passes a check made on a thread of its own.
bool passes_elsewhere(const runtime::SequenceChecker& checker) {
  bool passed = false;
  std::thread([&] { passed = checker.on_sequence(); }).join();
  return passed;
}

struct Holder {
  [[no_unique_address]] runtime::SequenceChecker sequence;
  void* data;
};

class SequenceCheckerDeathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!KORVANE_SEQUENCE_CHECKS) GTEST_SKIP() << "the checks are compiled out (NDEBUG)";
    // The checks run with other threads about: the child process starts afresh.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
  }
};

}  // namespace

TEST(SequenceChecker, BindsToTheFirstThreadAndRebindsAfterDetach) {
  if (!KORVANE_SEQUENCE_CHECKS) GTEST_SKIP() << "the checks are compiled out (NDEBUG)";
  runtime::SequenceChecker checker;
  EXPECT_EQ(checker.owner(), std::thread::id()) << "unbound until the first check";
  EXPECT_TRUE(checker.on_sequence());
  EXPECT_EQ(checker.owner(), std::this_thread::get_id());
  EXPECT_TRUE(checker.on_sequence()) << "the same thread passes again";
  EXPECT_FALSE(passes_elsewhere(checker));

  // Handed over: another thread binds it, and this one is now the stranger.
  KORVANE_DETACH_FROM_SEQUENCE(checker);
  EXPECT_TRUE(passes_elsewhere(checker));
  EXPECT_NE(checker.owner(), std::this_thread::get_id());
  EXPECT_FALSE(checker.on_sequence());
}

TEST(SequenceChecker, TakesNoRoomWhenCompiledOut) {
  if (KORVANE_SEQUENCE_CHECKS) GTEST_SKIP() << "the checks are on in this build";
  EXPECT_TRUE(std::is_empty_v<runtime::SequenceChecker>);
  EXPECT_EQ(sizeof(Holder), sizeof(void*));
}

TEST_F(SequenceCheckerDeathTest, ACheckOnAnotherThreadAbortsNamingTheCaller) {
  EXPECT_DEATH(
      {
        runtime::SequenceChecker checker;
        KORVANE_DCHECK_ON_SEQUENCE(checker);
        std::thread([&] { KORVANE_DCHECK_ON_SEQUENCE(checker); }).join();
      },
      "TestBody.* called on thread [^ ]+, but the object belongs to thread [^ ]+ "
      "\\(.*sequence_checker_test\\.cpp:[0-9]+\\)");
}

// One real use: a page's scope is its executor's, and a spawn from another thread is refused
// before it can race the tasks' ends.
TEST_F(SequenceCheckerDeathTest, SpawningIntoAScopeFromAnotherThreadAborts) {
  EXPECT_DEATH(
      {
        runtime::asio::io_context ctx;
        runtime::Scope scope(ctx.get_executor());
        scope.spawn([]() -> runtime::Task<void> { co_return; });
        ctx.run();
        std::thread([&] { scope.spawn([]() -> runtime::Task<void> { co_return; }); }).join();
      },
      "runtime::Scope::start.* called on thread .*scope\\.hpp:[0-9]+");
}
