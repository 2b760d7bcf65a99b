#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "inventory/system_info.hpp"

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
  for (const auto& c : cases)
    EXPECT_EQ(SystemInfo::run_command(c.program, c.args), c.out) << c.what;
}

TEST(RunCommand, ReadsLargeOutputWhileTheChildRuns) {
  // Far more than a pipe holds: the child would block forever if nobody read until it ended.
  auto out = SystemInfo::run_command("sh", {"-c", "yes 0123456789 | head -c 8000000"});
  ASSERT_TRUE(out);
  EXPECT_EQ(out->size(), 8000000u);
}

TEST(RunCommand, ClosesEveryOtherDescriptorInTheChild) {
  int fd = ::open("/dev/null", O_RDONLY);  // inheritable on purpose
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::dup2(fd, 57), 57);
  auto out = SystemInfo::run_command(
      "sh", {"-c", "if [ -e /proc/self/fd/57 ]; then echo open; else echo closed; fi"});
  ::close(57);
  ::close(fd);
  EXPECT_EQ(out, "closed\n");
}

}  // namespace
}  // namespace inventory
