// Starting a tool without a shell: the arguments reach it as they are, whatever they contain.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

#include "inventory/run_tool.hpp"
#include "inventory/system_info.hpp"
#include "util/pipe.hpp"
#include "util/text.hpp"

extern char** environ;

namespace inventory {
namespace {

struct FileActions {
  posix_spawn_file_actions_t actions;
  FileActions() { posix_spawn_file_actions_init(&actions); }
  ~FileActions() { posix_spawn_file_actions_destroy(&actions); }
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

}  // namespace

RunLimits run_limits_for(const std::string& program, const std::vector<std::string>& args) {
  RunLimits limits;
  if (program == "system_profiler") {
    bool applications = false;
    for (const auto& a : args) applications = applications || a == "SPApplicationsDataType";
    // Listing every installed application can take minutes on a full disk.
    limits.deadline = applications ? std::chrono::minutes(5) : std::chrono::seconds(60);
  }
  return limits;
}

CommandOutput SystemInfo::run_command(const std::string& program,
                                      const std::vector<std::string>& args) {
  return run_command(program, args, run_limits_for(program, args));
}

CommandOutput SystemInfo::run_command(const std::string& program,
                                      const std::vector<std::string>& args,
                                      const RunLimits& limits) {
  auto r = run_tool(program, args, limits);
  if (!r || r->exit_status != 0) return std::nullopt;
  if (!util::text::is_valid_utf8(r->output)) return std::nullopt;
  return std::move(r->output);
}

std::optional<ToolResult> run_tool(const std::string& program,
                                   const std::vector<std::string>& args, const RunLimits& limits) {
  // Close-on-exec so that tools started concurrently from other threads never inherit our end.
  int fds[2];
  if (!util::open_cloexec_pipe(fds)) return std::nullopt;
  int read_end = fds[0];
  int write_end = fds[1];

  FileActions fa;
  posix_spawn_file_actions_addopen(&fa.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&fa.actions, write_end, STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&fa.actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  Attributes at;
  // Its own process group, so that a tool past its deadline goes together with its children
  // (which may hold the output pipe open).
  short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP;
  posix_spawnattr_setpgroup(&at.attr, 0);
#if defined(__APPLE__)
  // Every descriptor not named in the file actions is closed in the child.
  flags |= POSIX_SPAWN_CLOEXEC_DEFAULT;
#else
  posix_spawn_file_actions_addclosefrom_np(&fa.actions, STDERR_FILENO + 1);
#endif
  posix_spawnattr_setflags(&at.attr, flags);
  // The child starts with no blocked signals and default dispositions (ours may ignore SIGPIPE).
  sigset_t empty;
  sigemptyset(&empty);
  posix_spawnattr_setsigmask(&at.attr, &empty);
  sigset_t all;
  sigfillset(&all);
  sigdelset(&all, SIGKILL);
  sigdelset(&all, SIGSTOP);
  posix_spawnattr_setsigdefault(&at.attr, &all);

  std::vector<char*> argv;
  argv.reserve(args.size() + 2);
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  pid_t pid = -1;
  int rc = ::posix_spawnp(&pid, program.c_str(), &fa.actions, &at.attr, argv.data(), environ);
  close_fd(write_end);
  if (rc != 0) {
    close_fd(read_end);
    return std::nullopt;
  }

  // Read while the child runs, so that a large output never fills the pipe and stalls it; give
  // up at the deadline or past the output cap.
  const auto deadline = std::chrono::steady_clock::now() + limits.deadline;
  std::string out;
  char buf[16384];
  bool cut_off = false;
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      cut_off = true;
      break;
    }
    pollfd p{read_end, POLLIN, 0};
    int ready = ::poll(&p, 1, static_cast<int>(std::min<long long>(left.count(), 1000)));
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) {
      cut_off = true;
      break;
    }
    if (ready == 0) continue;
    ssize_t n = ::read(read_end, buf, sizeof buf);
    if (n > 0) {
      out.append(buf, static_cast<size_t>(n));
      if (out.size() > limits.max_output) {
        cut_off = true;
        break;
      }
      continue;
    }
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    break;
  }
  close_fd(read_end);
  if (cut_off) {
    ::kill(-pid, SIGKILL);
    ::kill(pid, SIGKILL);
  }

  int status = 0;
  pid_t w;
  do {
    w = ::waitpid(pid, &status, 0);
  } while (w < 0 && errno == EINTR);
  // A tool cut off at its deadline or output cap has no result: half an output is not one.
  if (w != pid || cut_off || !WIFEXITED(status)) return std::nullopt;
  return ToolResult{WEXITSTATUS(status), std::move(out)};
}

}  // namespace inventory
