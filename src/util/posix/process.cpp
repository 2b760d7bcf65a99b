#include "util/process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <set>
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

// Every descriptor but the standard streams (and what `fa` puts there) is closed in the child.
// On Apple, POSIX_SPAWN_CLOEXEC_DEFAULT closes every descriptor the file actions do not name,
// the standard streams included, so those not redirected are named as inherited.
void keep_only_standard_streams(FileActions& fa, short& flags, bool redirected[3]) {
#if defined(__APPLE__)
  flags |= POSIX_SPAWN_CLOEXEC_DEFAULT;
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd)
    if (!redirected[fd]) posix_spawn_file_actions_addinherit_np(&fa.fa, fd);
#else
  (void)flags;
  (void)redirected;
  posix_spawn_file_actions_addclosefrom_np(&fa.fa, STDERR_FILENO + 1);
#endif
}

// No blocked signals and default dispositions in the child (ours may ignore SIGPIPE).
void reset_signals(Attributes& at, short& flags) {
  flags |= POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
  sigset_t empty;
  sigemptyset(&empty);
  posix_spawnattr_setsigmask(&at.attr, &empty);
  sigset_t all;
  sigfillset(&all);
  sigdelset(&all, SIGKILL);
  sigdelset(&all, SIGSTOP);
  posix_spawnattr_setsigdefault(&at.attr, &all);
}

std::vector<char*> c_args(const std::vector<std::string>& argv) {
  std::vector<char*> out;
  out.reserve(argv.size() + 1);
  for (const auto& a : argv) out.push_back(const_cast<char*>(a.c_str()));
  out.push_back(nullptr);
  return out;
}

// The process groups of the runs being waited for. A run normally ends its own group; whatever
// still runs when the client ends is ended here, so no tool outlives it. An entry leaves the set
// in the same locked step that reaps its leader, so a group id is never signalled after the
// system may have handed it out again.
struct Groups {
  std::mutex m;
  std::set<pid_t> running;
  bool ending = false;  // set at exit: nothing new starts after that
};

Groups& groups() {
  // Never destroyed: runs on other threads may still end while the process exits.
  static auto* g = [] {
    auto* g = new Groups();
    std::atexit([] { end_running_groups(); });
    return g;
  }();
  return *g;
}

// A run that is waited for: its own process group, so that one past its limits goes together
// with its children (which may hold the output pipe open); no blocked signals and default
// dispositions (ours may ignore SIGPIPE); no descriptor of ours but the ones named here.
tl::expected<pid_t, std::string> start_waited(const std::vector<std::string>& argv,
                                              const Options& options, int out_fd) {
  FileActions fa;
  bool redirected[3] = {false, false, false};
  if (options.quiet) {
    posix_spawn_file_actions_addopen(&fa.fa, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    redirected[STDIN_FILENO] = true;
  }
  if (out_fd >= 0)
    posix_spawn_file_actions_adddup2(&fa.fa, out_fd, STDOUT_FILENO);
  else if (options.quiet)
    posix_spawn_file_actions_addopen(&fa.fa, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  redirected[STDOUT_FILENO] = out_fd >= 0 || options.quiet;
  if (out_fd >= 0 && options.error_to_output)
    posix_spawn_file_actions_adddup2(&fa.fa, out_fd, STDERR_FILENO);
  else if (options.quiet)
    posix_spawn_file_actions_addopen(&fa.fa, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  redirected[STDERR_FILENO] = (out_fd >= 0 && options.error_to_output) || options.quiet;
  Attributes at;
  short flags = POSIX_SPAWN_SETPGROUP;
  posix_spawnattr_setpgroup(&at.attr, 0);
  keep_only_standard_streams(fa, flags, redirected);
  reset_signals(at, flags);
  posix_spawnattr_setflags(&at.attr, flags);

  auto args = c_args(argv);
  pid_t pid = -1;
  // Started and recorded in one step, so that the end of the process cannot miss a group.
  auto& g = groups();
  std::lock_guard lock(g.m);
  if (g.ending) return tl::unexpected(std::string("the client is ending"));
  // posix_spawnp uses a name holding a slash as the path itself.
  int rc = ::posix_spawnp(&pid, args[0], &fa.fa, &at.attr, args.data(), environ);
  if (rc != 0) return tl::unexpected(errno_text(rc));
  g.running.insert(pid);
  return pid;
}

int exit_code_of(int status) {
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Reaps the run if it has ended: its exit code, none while it runs, an error text when it
// cannot be waited for. Children it left behind in its group are ended with it.
tl::expected<std::optional<int>, std::string> try_reap(pid_t pid) {
  auto& g = groups();
  std::lock_guard lock(g.m);
  int status = 0;
  pid_t w = -1;
  do {
    w = ::waitpid(pid, &status, WNOHANG);
  } while (w < 0 && errno == EINTR);
  if (w == 0) return std::optional<int>();
  int err = errno;
  g.running.erase(pid);
  if (w < 0) return tl::unexpected(errno_text(err));
  // What it left running in its group would otherwise be nobody's to end.
  ::kill(-pid, SIGKILL);
  return std::optional<int>(exit_code_of(status));
}

// Kills a run past its limits with its process group and reaps it.
void kill_and_reap(pid_t pid) {
  auto& g = groups();
  std::lock_guard lock(g.m);
  ::kill(-pid, SIGKILL);
  ::kill(pid, SIGKILL);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  g.running.erase(pid);
}

// Waits for the run's end until `deadline`, at growing intervals; past it the run is killed
// with its group.
tl::expected<int, std::string> wait_until(pid_t pid,
                                          std::chrono::steady_clock::time_point deadline) {
  auto pause = std::chrono::milliseconds(1);
  for (;;) {
    auto reaped = try_reap(pid);
    if (!reaped) return tl::unexpected(reaped.error());
    if (*reaped) return **reaped;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      kill_and_reap(pid);
      return tl::unexpected(std::string("deadline passed"));
    }
    std::this_thread::sleep_for(std::min(pause, left));
    pause = std::min(pause * 2, std::chrono::milliseconds(50));
  }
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
    // Nothing to read: the exit is polled for until the deadline.
    auto code = wait_until(*pid, deadline);
    if (!code) return tl::unexpected(code.error());
    done.exit_code = *code;
    return done;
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
  // A tool may close its output and go on running: the deadline still holds.
  auto code = wait_until(*pid, deadline);
  if (!code) return tl::unexpected(code.error());
  done.exit_code = *code;
  return done;
}

void end_running_groups() {
  auto& g = groups();
  std::lock_guard lock(g.m);
  g.ending = true;
  for (pid_t pgid : g.running) ::kill(-pgid, SIGKILL);
}

tl::expected<pid_t, std::string> spawn(const std::vector<std::string>& argv) {
  if (argv.empty()) return tl::unexpected(errno_text(EINVAL));
  // A program that outlives us (the updater, the swap script) must not end with us: launchd ends
  // the whole process group of a login item when it exits. So it gets a session of its own, and
  // nothing of ours but the standard streams (a socket it held would keep our connections open).
  FileActions fa;
  bool redirected[3] = {false, false, false};
  Attributes at;
  short flags = 0;
  keep_only_standard_streams(fa, flags, redirected);
  reset_signals(at, flags);
  auto args = c_args(argv);
  pid_t pid = 0;
  int rc = 0;
#if defined(POSIX_SPAWN_SETSID)
  posix_spawnattr_setflags(&at.attr, static_cast<short>(flags | POSIX_SPAWN_SETSID));
  rc = ::posix_spawnp(&pid, args[0], &fa.fa, &at.attr, args.data(), environ);
  if (rc != EINVAL) {
    if (rc != 0) return tl::unexpected(errno_text(rc));
    return pid;
  }
  // A system that does not know the flag: a process group of its own still escapes the ending of
  // ours.
#endif
  posix_spawnattr_setpgroup(&at.attr, 0);
  posix_spawnattr_setflags(&at.attr, static_cast<short>(flags | POSIX_SPAWN_SETPGROUP));
  rc = ::posix_spawnp(&pid, args[0], &fa.fa, &at.attr, args.data(), environ);
  if (rc != 0) return tl::unexpected(errno_text(rc));
  return pid;
}

}  // namespace util::process
