// The process runner the updater and the inventory start programs with.
#include "util/process.hpp"

#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <system_error>

#include <gtest/gtest.h>

namespace util::process {
namespace {

using namespace std::chrono_literals;

TEST(Process, ExitCodeAndCapturedOutput) {
  struct Case {
    const char* what;
    std::vector<std::string> argv;
    bool capture;
    int exit_code;
    std::string output;
    bool error_too = false;
  } cases[] = {
      {"captured", {"sh", "-c", "echo out; echo err >&2; exit 3"}, true, 3, "out\n"},
      {"with standard error",
       {"sh", "-c", "echo out; echo err >&2; exit 3"},
       true,
       3,
       "out\nerr\n",
       true},
      {"not captured", {"sh", "-c", "echo out; exit 0"}, false, 0, ""},
      {"by path", {"/bin/sh", "-c", "printf '%s|' \"$0\" 'a b'"}, true, 0, "/bin/sh|a b|"},
      {"ended by a signal", {"sh", "-c", "kill -9 $$"}, true, -1, ""},
  };
  for (const auto& c : cases) {
    Options o;
    o.capture_output = c.capture;
    o.error_to_output = c.error_too;
    auto done = run(c.argv, o);
    ASSERT_TRUE(done) << c.what << ": " << done.error();
    EXPECT_EQ(done->exit_code, c.exit_code) << c.what;
    EXPECT_EQ(done->success(), c.exit_code == 0) << c.what;
    EXPECT_EQ(done->output, c.output) << c.what;
  }
}

TEST(Process, NotStartedIsTheSystemsText) {
  EXPECT_EQ(run({"korvane-no-such-program-here"}).error(),
            std::error_code(ENOENT, std::generic_category()).message());
  EXPECT_EQ(run({}).error(), std::error_code(EINVAL, std::generic_category()).message());
  EXPECT_FALSE(spawn({"korvane-no-such-program-here"}));
}

// Past its deadline a run is killed with the children of its group, captured or not; past the
// output cap too. Either way the run is an error, not a half answer.
TEST(Process, LimitsEndTheRun) {
  struct Case {
    const char* what;
    std::vector<std::string> argv;
    bool capture;
    std::string error;
  } cases[] = {
      {"hung, captured", {"sh", "-c", "echo partial; sleep 30 & wait"}, true, "deadline passed"},
      {"hung, not captured", {"sh", "-c", "sleep 30 & wait"}, false, "deadline passed"},
      {"endless output", {"yes"}, true, "output cap passed"},
  };
  for (const auto& c : cases) {
    Options o;
    o.capture_output = c.capture;
    o.quiet = true;
    o.limits = {300ms, 1024 * 1024};
    auto started = std::chrono::steady_clock::now();
    auto done = run(c.argv, o);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 20s) << c.what;
    ASSERT_FALSE(done) << c.what;
    EXPECT_EQ(done.error(), c.error) << c.what;
  }
}

TEST(Process, SpawnReturnsAtOnce) {
  auto started = std::chrono::steady_clock::now();
  auto pid = spawn({"sh", "-c", "sleep 2; exit 4"});
  ASSERT_TRUE(pid) << pid.error();
  EXPECT_LT(std::chrono::steady_clock::now() - started, 1500ms);
  int status = 0;
  ASSERT_EQ(::waitpid(*pid, &status, 0), *pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 4);
}

}  // namespace
}  // namespace util::process
