// Starting a tool without a shell: the arguments reach it as they are, whatever they contain.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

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

CommandOutput SystemInfo::run_command(const std::string& program,
                                      const std::vector<std::string>& args) {
  auto r = run_tool(program, args);
  if (!r || r->exit_status != 0) return std::nullopt;
  if (!util::text::is_valid_utf8(r->output)) return std::nullopt;
  return std::move(r->output);
}

std::optional<ToolResult> run_tool(const std::string& program,
                                   const std::vector<std::string>& args) {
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
  short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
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

  // Read while the child runs, so that a large output never fills the pipe and stalls it.
  std::string out;
  char buf[16384];
  for (;;) {
    ssize_t n = ::read(read_end, buf, sizeof buf);
    if (n > 0) {
      out.append(buf, static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    break;
  }
  close_fd(read_end);

  int status = 0;
  pid_t w;
  do {
    w = ::waitpid(pid, &status, 0);
  } while (w < 0 && errno == EINTR);
  if (w != pid || !WIFEXITED(status)) return std::nullopt;
  return ToolResult{WEXITSTATUS(status), std::move(out)};
}

}  // namespace inventory
