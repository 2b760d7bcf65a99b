#include "util/process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <thread>

#include "util/pipe.hpp"

extern char** environ;

namespace util::process {
namespace {

std::string errno_text(int err) {
  return std::error_code(err, std::generic_category()).message();
}

struct FileActions {
  posix_spawn_file_actions_t fa;
  FileActions() { posix_spawn_file_actions_init(&fa); }
  ~FileActions() { posix_spawn_file_actions_destroy(&fa); }
};

struct Attributes {
  posix_spawnattr_t attr;
  Attributes() { posix_spawnattr_init(&attr); }
  ~Attributes() { posix_spawnattr_destroy(&attr); }
};

void close_fd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

std::vector<char*> c_args(const std::vector<std::string>& argv) {
  std::vector<char*> out;
  out.reserve(argv.size() + 1);
  for (const auto& a : argv) out.push_back(const_cast<char*>(a.c_str()));
  out.push_back(nullptr);
  return out;
}

// A run that is waited for: its own process group, so that one past its limits goes together
// with its children (which may hold the output pipe open); no blocked signals and default
// dispositions (ours may ignore SIGPIPE); no descriptor of ours but the ones named here.
tl::expected<pid_t, std::string> start_waited(const std::vector<std::string>& argv,
                                              const Options& options, int out_fd) {
  FileActions fa;
  if (options.quiet)
    posix_spawn_file_actions_addopen(&fa.fa, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  if (out_fd >= 0)
    posix_spawn_file_actions_adddup2(&fa.fa, out_fd, STDOUT_FILENO);
  else if (options.quiet)
    posix_spawn_file_actions_addopen(&fa.fa, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  if (out_fd >= 0 && options.error_to_output)
    posix_spawn_file_actions_adddup2(&fa.fa, out_fd, STDERR_FILENO);
  else if (options.quiet)
    posix_spawn_file_actions_addopen(&fa.fa, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  Attributes at;
  short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP;
  posix_spawnattr_setpgroup(&at.attr, 0);
#if defined(__APPLE__)
  // Every descriptor not named in the file actions is closed in the child.
  flags |= POSIX_SPAWN_CLOEXEC_DEFAULT;
#else
  posix_spawn_file_actions_addclosefrom_np(&fa.fa, STDERR_FILENO + 1);
#endif
  posix_spawnattr_setflags(&at.attr, flags);
  sigset_t empty;
  sigemptyset(&empty);
  posix_spawnattr_setsigmask(&at.attr, &empty);
  sigset_t all;
  sigfillset(&all);
  sigdelset(&all, SIGKILL);
  sigdelset(&all, SIGSTOP);
  posix_spawnattr_setsigdefault(&at.attr, &all);

  auto args = c_args(argv);
  pid_t pid = -1;
  // posix_spawnp uses a name holding a slash as the path itself.
  int rc = ::posix_spawnp(&pid, args[0], &fa.fa, &at.attr, args.data(), environ);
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

// Kills a run past its limits with its process group and reaps it.
void kill_and_reap(pid_t pid) {
  ::kill(-pid, SIGKILL);
  ::kill(pid, SIGKILL);
  (void)wait_for(pid);
}

}  // namespace

tl::expected<Finished, std::string> run(const std::vector<std::string>& argv,
                                        const Options& options) {
  if (argv.empty()) return tl::unexpected(errno_text(EINVAL));
  const auto deadline = std::chrono::steady_clock::now() + options.limits.deadline;
  auto time_left = [&] {
    return std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                 std::chrono::steady_clock::now());
  };
  Finished done;

  if (!options.capture_output) {
    auto pid = start_waited(argv, options, -1);
    if (!pid) return tl::unexpected(pid.error());
    // Nothing to read: the exit is polled for until the deadline, at growing intervals.
    auto pause = std::chrono::milliseconds(1);
    for (;;) {
      int status = 0;
      pid_t w = ::waitpid(*pid, &status, WNOHANG);
      if (w < 0 && errno == EINTR) continue;
      if (w == *pid) {
        done.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return done;
      }
      if (w < 0) return tl::unexpected(errno_text(errno));
      auto left = time_left();
      if (left.count() <= 0) {
        kill_and_reap(*pid);
        return tl::unexpected(std::string("deadline passed"));
      }
      std::this_thread::sleep_for(std::min(pause, left));
      pause = std::min(pause * 2, std::chrono::milliseconds(50));
    }
  }

  // Close-on-exec, so that programs started concurrently from other threads never inherit it.
  int fds[2];
  if (!util::open_cloexec_pipe(fds)) return tl::unexpected(errno_text(errno));
  int read_end = fds[0];
  int write_end = fds[1];
  auto pid = start_waited(argv, options, write_end);
  close_fd(write_end);
  if (!pid) {
    close_fd(read_end);
    return tl::unexpected(pid.error());
  }

  // Read while the child runs, so that a large output never fills the pipe and stalls it.
  const char* passed = nullptr;
  char buf[16384];
  for (;;) {
    auto left = time_left();
    if (left.count() <= 0) {
      passed = "deadline passed";
      break;
    }
    pollfd p{read_end, POLLIN, 0};
    int ready = ::poll(&p, 1, static_cast<int>(std::min<long long>(left.count(), 1000)));
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) {
      passed = "output unreadable";
      break;
    }
    if (ready == 0) continue;
    ssize_t n = ::read(read_end, buf, sizeof buf);
    if (n > 0) {
      done.output.append(buf, static_cast<size_t>(n));
      if (done.output.size() > options.limits.max_output) {
        passed = "output cap passed";
        break;
      }
      continue;
    }
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    break;
  }
  close_fd(read_end);
  if (passed != nullptr) {
    kill_and_reap(*pid);
    return tl::unexpected(std::string(passed));
  }
  done.exit_code = wait_for(*pid);
  return done;
}

tl::expected<pid_t, std::string> spawn(const std::vector<std::string>& argv) {
  if (argv.empty()) return tl::unexpected(errno_text(EINVAL));
  // A program that outlives the wait of nobody: it keeps our process group and signal state.
  auto args = c_args(argv);
  pid_t pid = 0;
  int rc = ::posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ);
  if (rc != 0) return tl::unexpected(errno_text(rc));
  return pid;
}

}  // namespace util::process
