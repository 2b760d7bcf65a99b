// The updater is started to outlive the client: looked at through /proc (Linux).
#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "support/posix/updater_files.hpp"
#include "updater/launcher.hpp"

using namespace updater;
using namespace updater_test;
using test_support::TempFolder;

namespace {

// What /proc says of a process: its command name and the descriptors it holds.
std::string command_of(pid_t pid) {
  return test_support::read_all("/proc/" + std::to_string(pid) + "/comm");
}

std::set<std::string> descriptors_of(pid_t pid) {
  std::set<std::string> fds;
  std::error_code ec;
  for (auto& e : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec))
    fds.insert(e.path().filename().string());
  return fds;
}

// The updater outlives the client: the end of the client's process group (launchd ends a login
// item's whole group when it exits) leaves it running, and it holds nothing of the client's but
// the standard streams (a socket it kept would hold the client's connections open).
TEST(Updater, OutlivesTheClientsProcessGroupAndHoldsNoneOfItsDescriptors) {
  TempFolder dir;
  fs::path exe = dir / "Korvane.app/Contents/MacOS/korvane-client";
  write_file(exe, "");
  const fs::path pid_file = dir / "updater.pid";
  const fs::path updater = exe.parent_path() / "updater";
  write_file(updater, "#!/bin/sh\necho $$ >" + shell_quote(pid_file.string() + ".new") + " && mv " +
                          shell_quote(pid_file.string() + ".new") + " " +
                          shell_quote(pid_file.string()) + "\nexec sleep 300\n");
  ASSERT_EQ(::chmod(updater.c_str(), 0755), 0);
  const fs::path pkg = dir / "pkg.tar.gz";
  write_file(pkg, "package");
  verified(pkg);

  // The client: a process group of its own holding what a client holds open (a socket, its
  // log), none of it close-on-exec.
  pid_t client = ::fork();
  ASSERT_GE(client, 0);
  if (client == 0) {
    ::setpgid(0, 0);
    int null = ::open("/dev/null", O_RDWR);
    for (int fd = 0; fd <= 2; ++fd) ::dup2(null, fd);
    int sock = ::socket(AF_INET, SOCK_STREAM, 0);
    int log = ::open((dir / "client.log").c_str(), O_WRONLY | O_CREAT, 0600);
    if (sock < 0 || log < 0) ::_exit(2);
    ::_exit(launch_updater_for(exe, pkg, "0.8.0") ? 0 : 1);
  }
  // The child leaves at once; its group is ended below as launchd would.
  int status = 0;
  ASSERT_EQ(::waitpid(client, &status, 0), client);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

  ASSERT_TRUE(eventually([&] { return fs::exists(pid_file); }));
  const pid_t started = std::stoi(read_file(pid_file));
  struct Stop {
    pid_t pid;
    ~Stop() { ::kill(pid, SIGKILL); }  // the one process this test started and left running
  } stop{started};
  ASSERT_TRUE(eventually([&] { return command_of(started) == "sleep\n"; }));

  EXPECT_NE(::getpgid(started), client);
  EXPECT_NE(::getsid(started), ::getsid(0));
  EXPECT_EQ(::getsid(started), started);
  // While the program loads, its loader briefly holds files of its own: what counts is what
  // stays.
  const std::set<std::string> standard{"0", "1", "2"};
  EXPECT_TRUE(eventually([&] { return descriptors_of(started) == standard; }))
      << "still held: " << descriptors_of(started).size();
  ::kill(-client, SIGKILL);
  EXPECT_EQ(::kill(started, 0), 0);
  EXPECT_EQ(command_of(started), "sleep\n");
}

}  // namespace
