#include "updater/process.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "util/pipe.hpp"

extern char** environ;

namespace updater::process {
namespace {

std::string errno_text(int err) {
  return std::error_code(err, std::generic_category()).message();
}

std::vector<char*> c_args(const std::vector<std::string>& argv) {
  std::vector<char*> out;
  out.reserve(argv.size() + 1);
  for (const auto& a : argv) out.push_back(const_cast<char*>(a.c_str()));
  out.push_back(nullptr);
  return out;
}

struct FileActions {
  posix_spawn_file_actions_t fa;
  FileActions() { posix_spawn_file_actions_init(&fa); }
  ~FileActions() { posix_spawn_file_actions_destroy(&fa); }
};

tl::expected<pid_t, std::string> start(const std::vector<std::string>& argv, int out_fd) {
  if (argv.empty()) return tl::unexpected(errno_text(EINVAL));
  FileActions actions;
  if (out_fd >= 0) posix_spawn_file_actions_adddup2(&actions.fa, out_fd, STDOUT_FILENO);
  auto args = c_args(argv);
  pid_t pid = 0;
  int rc = argv[0].find('/') == std::string::npos
               ? posix_spawnp(&pid, args[0], &actions.fa, nullptr, args.data(), environ)
               : posix_spawn(&pid, args[0], &actions.fa, nullptr, args.data(), environ);
  if (rc != 0) return tl::unexpected(errno_text(rc));
  return pid;
}

int wait_for(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

tl::expected<Finished, std::string> run(const std::vector<std::string>& argv, bool capture_output) {
  Finished done;
  if (!capture_output) {
    auto pid = start(argv, -1);
    if (!pid) return tl::unexpected(pid.error());
    done.exit_code = wait_for(*pid);
    return done;
  }
  int fds[2];
  if (!util::open_cloexec_pipe(fds)) return tl::unexpected(errno_text(errno));
  auto pid = start(argv, fds[1]);
  ::close(fds[1]);
  if (!pid) {
    ::close(fds[0]);
    return tl::unexpected(pid.error());
  }
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fds[0], buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done.output.append(buf, static_cast<size_t>(n));
  }
  ::close(fds[0]);
  done.exit_code = wait_for(*pid);
  return done;
}

tl::expected<pid_t, std::string> spawn(const std::vector<std::string>& argv) {
  return start(argv, -1);
}

}  // namespace updater::process
