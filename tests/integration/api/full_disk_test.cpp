// Signing out on a full disk: the session file keeps neither the cookie nor the broker token, and
// keeps the device id. The disk is a tiny file system of the test's own, in a mount namespace of
// a child process, filled to the last byte.
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include <gtest/gtest.h>

#include "api/session.hpp"
#include "support/temp_folder.hpp"
#include "support/waiting.hpp"

namespace api {
namespace {

constexpr int NO_NAMESPACE = 77;

// In the child: mounts a 64 KiB file system on `dir`, signs in, fills the disk and signs out.
// Writes what `clear` answered and then the session file to `out`.
[[noreturn]] void sign_out_on_a_full_disk(const std::string& dir, int out) {
  if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) ||
      ::mount("tmpfs", dir.c_str(), "tmpfs", 0, "size=64k,mode=0700") != 0)
    ::_exit(NO_NAMESPACE);
  {
    SessionManager store(dir + "/session.json");
    (void)store.save_session("tal-session=secret-cookie", std::string("demo"), "dev-1", false);
    (void)store.save_mqtt_info("secret-token", "127.0.0.1", 1883);
    int filler = ::open((dir + "/filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    const std::string block(4096, 'x');
    while (::write(filler, block.data(), block.size()) > 0) {
    }
    while (::write(filler, block.data(), 1) > 0) {
    }
    ::close(filler);
    auto cleared = store.clear();
    std::string report = cleared ? std::string("cleared") : "failed: " + cleared.error();
    report += "\n" + test_support::read_all(dir + "/session.json");
    (void)!::write(out, report.data(), report.size());
  }
  ::_exit(0);
}

TEST(FullDisk, SignOutLeavesNoSecretAndKeepsTheDeviceId) {
  test_support::TempFolder folder;
  int pipe_fds[2];
  ASSERT_EQ(::pipe(pipe_fds), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(pipe_fds[0]);
    sign_out_on_a_full_disk(folder.path().string(), pipe_fds[1]);
  }
  ::close(pipe_fds[1]);
  std::string report;
  char buf[4096];
  for (ssize_t n; (n = ::read(pipe_fds[0], buf, sizeof buf)) != 0;) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    report.append(buf, static_cast<size_t>(n));
  }
  ::close(pipe_fds[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == NO_NAMESPACE)
    GTEST_SKIP() << "no mount namespace for a file system of the test's own (needs root)";
  ASSERT_EQ(WEXITSTATUS(status), 0);

  const auto first_line = report.substr(0, report.find('\n'));
  EXPECT_EQ(first_line, "cleared");
  EXPECT_EQ(report.find("secret-cookie"), std::string::npos) << report;
  EXPECT_EQ(report.find("secret-token"), std::string::npos) << report;
  EXPECT_NE(report.find("\"device_id\": \"dev-1\""), std::string::npos) << report;
}

}  // namespace
}  // namespace api
