#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>

#include "inventory/command_runner.hpp"

namespace inventory {
namespace {

struct Case {
  const char* what;
  std::string program;
  std::vector<std::string> args;
  std::optional<std::string> out;
};

TEST(RunCommand, AnswersStandardOutputOnlyForACleanSuccess) {
  const Case cases[] = {
      {"plain output", "echo", {"hello"}, "hello\n"},
      {"arguments reach the program untouched",
       "printf",
       {"%s|", "a b; echo x", "$HOME"},
       "a b; echo x|$HOME|"},
      {"standard error is discarded", "sh", {"-c", "echo err >&2; echo out"}, "out\n"},
      {"empty output is still an answer", "true", {}, ""},
      {"non-zero exit", "sh", {"-c", "echo partial; exit 3"}, std::nullopt},
      {"killed by a signal", "sh", {"-c", "echo partial; kill -9 $$"}, std::nullopt},
      {"program that does not exist", "korvane-no-such-tool-here", {"x"}, std::nullopt},
      {"output that is not UTF-8", "printf", {"ok\\377"}, std::nullopt},
      {"standard input is empty, not ours", "cat", {}, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(run_command(c.program, c.args), c.out) << c.what;
}

// A hung tool is killed at its deadline, together with the children that hold its output open,
// and the run counts as failed; so is one that prints without end.
TEST(RunCommand, DeadlineAndOutputCapEndTheRun) {
  using namespace std::chrono_literals;
  RunLimits quick{std::chrono::milliseconds(300), 1024 * 1024};
  auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(run_command("sh", {"-c", "echo partial; sleep 30; echo late"}, quick), std::nullopt);
  // The grandchild `sleep` held the pipe: without the group kill this would wait 30 s.
  EXPECT_LT(std::chrono::steady_clock::now() - started, 20s);
  EXPECT_EQ(run_command("yes", {}, quick), std::nullopt);
  EXPECT_EQ(run_command("echo", {"in time"}, quick), "in time\n");
}

TEST(RunCommand, ApplicationReportGetsTheLongestDeadline) {
  auto apps = run_limits_for("system_profiler", {"SPApplicationsDataType", "-json"});
  for (auto [program, args] : std::vector<std::pair<std::string, std::vector<std::string>>>{
           {"diskutil", {"info", "disk0"}},
           {"system_profiler", {"SPDisplaysDataType"}},
           {"ioreg", {"-rd1", "-c", "IOPlatformExpertDevice"}}}) {
    auto other = run_limits_for(program, args);
    EXPECT_LT(other.deadline, apps.deadline) << program;
    EXPECT_GT(other.deadline.count(), 0) << program;
  }
}

TEST(RunCommand, ReadsLargeOutputWhileTheChildRuns) {
  // Far more than a pipe holds: the child would block forever if nobody read until it ended.
  auto out = run_command("sh", {"-c", "yes 0123456789 | head -c 8000000"});
  ASSERT_TRUE(out);
  EXPECT_EQ(out->size(), 8000000u);
}

TEST(RunCommand, ClosesEveryOtherDescriptorInTheChild) {
  int fd = ::open("/dev/null", O_RDONLY);  // inheritable on purpose
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::dup2(fd, 57), 57);
  auto out =
      run_command("sh", {"-c", "if [ -e /proc/self/fd/57 ]; then echo open; else echo closed; fi"});
  ::close(57);
  ::close(fd);
  EXPECT_EQ(out, "closed\n");
}

}  // namespace
}  // namespace inventory
