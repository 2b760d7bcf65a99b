// No tool outlives its deadline or the client: a run past its deadline goes with its whole
// process group, and so does every run still going when the process ends.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "support/linux/hung_tool.hpp"
#include "util/process.hpp"

namespace util::process {
namespace {

using namespace std::chrono_literals;
using test_support::HungTool;

TEST(ToolEnd, PastItsDeadlineAToolAndItsChildAreEnded) {
  struct Case {
    const char* what;
    bool capture;
    bool close_output;
  } cases[] = {
      {"captured", true, false},
      {"not captured", false, false},
      {"captured, output closed early", true, true},
  };
  for (const auto& c : cases) {
    HungTool tool;
    Options o;
    o.capture_output = c.capture;
    o.quiet = true;
    o.limits.deadline = 1500ms;
    auto started = std::chrono::steady_clock::now();
    auto done = run(tool.argv(c.close_output), o);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 10s) << c.what;
    ASSERT_FALSE(done) << c.what;
    EXPECT_EQ(done.error(), "deadline passed") << c.what;
    auto pids = tool.pids();
    ASSERT_TRUE(pids) << c.what;
    EXPECT_TRUE(HungTool::both_ended(*pids)) << c.what;
  }
}

TEST(ToolEnd, ToolsStillRunningWhenTheProcessEndsNormallyAreEnded) {
  HungTool tool;
  // The child of the death test starts the tool on another thread and ends through `exit`.
  auto start_then_exit = [&tool] {
    std::thread([argv = tool.argv()] {
      Options o;
      o.quiet = true;
      o.limits.deadline = 60s;
      (void)run(argv, o);
    }).detach();
    if (!tool.pids()) std::_Exit(3);
    std::exit(0);
  };
  EXPECT_EXIT(start_then_exit(), ::testing::ExitedWithCode(0), "");
  auto pids = tool.pids();
  ASSERT_TRUE(pids);
  EXPECT_TRUE(HungTool::both_ended(*pids));
}

}  // namespace
}  // namespace util::process
