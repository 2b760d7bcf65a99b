#include "support/linux/processes.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <sstream>
#include <thread>

extern char** environ;

namespace test_support {

namespace {

using Clock = std::chrono::steady_clock;

std::vector<char*> c_strings(std::vector<std::string>& items) {
  std::vector<char*> out;
  for (auto& s : items) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

// The environment a client gets: only what it needs, so no test reaches the real user folders
// or anything beyond loopback.
std::vector<std::string> base_env() {
  std::vector<std::string> env;
  for (const char* name : {"PATH", "LANG", "LC_ALL"}) {
    if (const char* v = std::getenv(name)) env.push_back(std::string(name) + "=" + v);
  }
  return env;
}

std::optional<int> decode_status(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return -WTERMSIG(status);
  return std::nullopt;
}

}  // namespace

Xvfb::Xvfb() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return;
  pid_ = ::fork();
  if (pid_ == 0) {
    ::dup2(fds[1], 3);
    int devnull = ::open("/dev/null", O_WRONLY);
    ::dup2(devnull, 1);
    ::dup2(devnull, 2);
    ::execlp("Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", "1400x900x24", "-nolisten", "tcp",
             static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(fds[1]);
  std::string number;
  char c;
  pollfd p{fds[0], POLLIN, 0};
  auto deadline = Clock::now() + 30s;
  while (Clock::now() < deadline && ::poll(&p, 1, 1000) >= 0) {
    if (!(p.revents & (POLLIN | POLLHUP))) continue;
    ssize_t n = ::read(fds[0], &c, 1);
    if (n <= 0 || c == '\n') break;
    number += c;
  }
  ::close(fds[0]);
  if (!number.empty()) display_ = ":" + number;
}

Xvfb::~Xvfb() {
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    int status;
    ::waitpid(pid_, &status, 0);
  }
}

std::vector<std::string> client_argv(const std::vector<std::string>& args) {
  std::vector<std::string> argv{KORVANE_CLIENT_BIN};
  argv.insert(argv.end(), args.begin(), args.end());
  return argv;
}

ChildProcess::ChildProcess(const std::vector<std::string>& args,
                           const std::map<std::string, std::string>& env,
                           const std::optional<std::filesystem::path>& stderr_file) {
  std::vector<std::string> argv = args;
  std::vector<std::string> envp = base_env();
  for (const auto& [k, v] : env) envp.push_back(k + "=" + v);
  auto argv_c = c_strings(argv);
  auto envp_c = c_strings(envp);
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return;
  int err = stderr_file
                ? ::open(stderr_file->c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600)
                : ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  pid_ = ::fork();
  if (pid_ == 0) {
    ::dup2(fds[1], 1);
    if (err >= 0) ::dup2(err, 2);
    ::execve(argv_c[0], argv_c.data(), envp_c.data());
    ::_exit(127);
  }
  ::close(fds[1]);
  if (err >= 0) ::close(err);
  out_fd_ = fds[0];
}

ChildProcess::~ChildProcess() {
  stop();
  if (out_fd_ >= 0) ::close(out_fd_);
}

void ChildProcess::read_available(std::chrono::milliseconds wait) {
  if (out_fd_ < 0) {
    std::this_thread::sleep_for(wait);
    return;
  }
  pollfd p{out_fd_, POLLIN, 0};
  if (::poll(&p, 1, static_cast<int>(wait.count())) <= 0) return;
  char buf[4096];
  ssize_t n = ::read(out_fd_, buf, sizeof buf);
  if (n > 0) {
    out_.append(buf, static_cast<size_t>(n));
  } else {
    ::close(out_fd_);
    out_fd_ = -1;
  }
}

bool ChildProcess::wait_for_line(const std::string& line, std::chrono::milliseconds limit) {
  auto deadline = Clock::now() + limit;
  while (Clock::now() < deadline) {
    std::istringstream lines(out_);
    for (std::string l; std::getline(lines, l);) {
      if (l == line) return true;
    }
    if (!running() && out_fd_ < 0) return false;
    read_available(100ms);
  }
  return false;
}

bool ChildProcess::wait_for_count(const std::string& line, size_t count,
                                  std::chrono::milliseconds limit) {
  auto deadline = Clock::now() + limit;
  while (Clock::now() < deadline) {
    std::istringstream lines(out_);
    size_t seen = 0;
    for (std::string l; std::getline(lines, l);) {
      if (l == line && ++seen >= count) return true;
    }
    if (!running() && out_fd_ < 0) return false;
    read_available(100ms);
  }
  return false;
}

std::optional<std::string> ChildProcess::wait_for_prefix(const std::string& prefix,
                                                         std::chrono::milliseconds limit) {
  auto deadline = Clock::now() + limit;
  while (Clock::now() < deadline) {
    std::istringstream lines(out_);
    for (std::string l; std::getline(lines, l);) {
      if (l.rfind(prefix, 0) == 0) return l;
    }
    if (!running() && out_fd_ < 0) return std::nullopt;
    read_available(100ms);
  }
  return std::nullopt;
}

bool ChildProcess::running() {
  if (pid_ <= 0 || status_) return false;
  int status;
  pid_t r = ::waitpid(pid_, &status, WNOHANG);
  if (r == pid_) {
    status_ = decode_status(status).value_or(-1);
    return false;
  }
  return true;
}

std::optional<int> ChildProcess::wait_exit(std::chrono::milliseconds limit) {
  auto deadline = Clock::now() + limit;
  while (running() && Clock::now() < deadline) read_available(50ms);
  return status_;
}

void ChildProcess::stop() {
  if (!running()) return;
  ::kill(pid_, SIGTERM);
  if (!wait_exit(10s)) {
    ::kill(pid_, SIGKILL);
    wait_exit(10s);
  }
}

std::string run_tool(const std::vector<std::string>& args, const std::string& display) {
  std::vector<std::string> argv = args;
  std::vector<std::string> envp = base_env();
  envp.push_back("DISPLAY=" + display);
  auto argv_c = c_strings(argv);
  auto envp_c = c_strings(envp);
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return {};
  pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(fds[1], 1);
    int devnull = ::open("/dev/null", O_WRONLY);
    ::dup2(devnull, 2);
    ::execvpe(argv_c[0], argv_c.data(), envp_c.data());
    ::_exit(127);
  }
  ::close(fds[1]);
  std::string out;
  char buf[4096];
  for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;)
    out.append(buf, static_cast<size_t>(n));
  ::close(fds[0]);
  int status;
  ::waitpid(pid, &status, 0);
  return out;
}

std::optional<WindowState> main_window(const std::string& display) {
  std::istringstream ids(run_tool({"xdotool", "search", "--name", "Korvane"}, display));
  for (std::string id; std::getline(ids, id);) {
    if (id.empty()) continue;
    std::string info = run_tool({"xwininfo", "-id", id}, display);
    if (info.find("Width: 1200") == std::string::npos ||
        info.find("Height: 800") == std::string::npos) {
      continue;
    }
    auto pos = info.find("Map State: ");
    if (pos == std::string::npos) continue;
    auto end = info.find('\n', pos);
    WindowState state{id, info.substr(pos + 11, end - pos - 11)};
    auto number_after = [&info](const char* label) {
      auto at = info.find(label);
      return at == std::string::npos ? 0 : std::atoi(info.c_str() + at + std::strlen(label));
    };
    state.x = number_after("Absolute upper-left X:");
    state.y = number_after("Absolute upper-left Y:");
    return state;
  }
  return std::nullopt;
}

pid_t spawn_quiet(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  int rc = posix_spawnp(&pid, args[0], &fa, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  return rc == 0 ? pid : -1;
}

std::filesystem::path scratch_dir(const std::string& name) {
  auto dir = std::filesystem::temp_directory_path() /
             ("korvane-app-it-" + std::to_string(::getpid()) + "-" + name);
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir / "config");
  std::filesystem::create_directories(dir / "tmp");
  return dir;
}

}  // namespace test_support
