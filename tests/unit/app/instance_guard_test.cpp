// The single-instance port is not handed down to programs the client starts (the updater): a
// restarted client must find it free once the old one has gone, even while the updater runs.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <optional>

#include "app/instance_guard.hpp"

extern char** environ;

namespace {

std::optional<std::pair<app::InstanceGuard, uint16_t>> guard_on_free_port() {
  for (uint16_t p = 47500; p < 47600; ++p) {
    if (auto g = app::InstanceGuard::acquire(p)) return std::make_pair(std::move(*g), p);
  }
  return std::nullopt;
}

TEST(InstanceGuard, ProgramStartedWhileHeldDoesNotKeepThePort) {
  auto held = guard_on_free_port();
  ASSERT_TRUE(held);
  auto& [guard, port] = *held;

  pid_t child = 0;
  char sleep_path[] = "/bin/sleep";
  char seconds[] = "30";
  char* argv[] = {sleep_path, seconds, nullptr};
  ASSERT_EQ(::posix_spawn(&child, sleep_path, nullptr, nullptr, argv, environ), 0);

  guard.release();
  auto again = app::InstanceGuard::acquire(port);
  EXPECT_TRUE(again) << "the started program inherited the guard's socket";

  ::kill(child, SIGKILL);
  int status = 0;
  ::waitpid(child, &status, 0);
}

}  // namespace
