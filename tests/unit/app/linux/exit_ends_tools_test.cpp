// The client's immediate ways out (the tray's exit request, the end after an installation
// started) end the tools still running with their process groups first.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "app/platform_events.hpp"
#include "support/linux/hung_tool.hpp"
#include "updater/installer.hpp"
#include "util/process.hpp"

namespace {

using namespace std::chrono_literals;
using test_support::HungTool;

TEST(ExitEndsTools, NoToolOutlivesAnImmediateExit) {
  struct Case {
    const char* what;
    void (*leave)();
  } cases[] = {
      {"tray exit request", [] { app::process_platform_actions({}, {}).exit_process(); }},
      {"after an installation started", [] { updater::end_process_now(0); }},
  };
  for (const auto& c : cases) {
    HungTool tool;
    auto start_then_leave = [&tool, leave = c.leave] {
      std::thread([argv = tool.argv()] {
        util::process::Options o;
        o.quiet = true;
        o.limits.deadline = 60s;
        (void)util::process::run(argv, o);
      }).detach();
      if (!tool.pids()) std::_Exit(3);
      leave();
    };
    EXPECT_EXIT(start_then_leave(), ::testing::ExitedWithCode(0), "") << c.what;
    auto pids = tool.pids();
    ASSERT_TRUE(pids) << c.what;
    EXPECT_TRUE(HungTool::both_ended(*pids)) << c.what;
  }
}

}  // namespace
