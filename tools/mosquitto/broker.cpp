#include "mosquitto/broker.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/prctl.h>
#endif

#include <cerrno>
#include <chrono>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

extern char** environ;

namespace mosquitto_broker {
namespace {
namespace fs = std::filesystem;

// The pointers borrow the strings in argv, so argv must outlive the result and stay unchanged. The
// closing null is the end marker that the exec functions need.
std::vector<char*> c_args(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  return args;
}

// Starts a program directly, stdin from `in`, stdout and stderr to `out` (or our stderr when
// empty). The simulator blocks its stop signals and ignores SIGPIPE: the child starts with the
// defaults, or it could not be stopped with SIGTERM.
pid_t spawn(const std::vector<std::string>& argv, const std::string& in, const std::string& out) {
  auto args = c_args(argv);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  // File actions run in the child in the order they are added, so the descriptor being copied
  // below must already be open at that point.
  posix_spawn_file_actions_addopen(&fa, 0, in.empty() ? "/dev/null" : in.c_str(), O_RDONLY, 0);
  if (!out.empty()) {
    posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    posix_spawn_file_actions_adddup2(&fa, 1, 2);
  } else {
    posix_spawn_file_actions_adddup2(&fa, 2, 1);
  }
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGPIPE}) sigaddset(&defaults, sig);
  // The mask and the default set take effect only because the matching flags are set below. A
  // blocked mask and ignored signals would otherwise carry over into the new program.
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  pid_t pid = -1;
  // The p variant looks the program up in PATH, so callers can pass a bare name such as mosquitto.
  int rc = posix_spawnp(&pid, args[0], &fa, &attr, args.data(), environ);
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&fa);
  return rc == 0 ? pid : -1;
}

#if defined(__linux__)
// Like spawn, but the child gets SIGTERM when the thread that started it ends (call from the
// main thread), so a simulator killed outright leaves no broker behind.
pid_t spawn_tied(const std::vector<std::string>& argv, const std::string& out) {
  // Built before the fork because it allocates memory, which the child may not safely do if
  // another thread held the allocator's lock.
  auto args = c_args(argv);
  pid_t parent = ::getpid();
  pid_t pid = ::fork();
  if (pid != 0) return pid;
  // Child: only async-signal-safe calls until exec.
  ::prctl(PR_SET_PDEATHSIG, SIGTERM);
  // The parent may have died between fork and prctl, and then no death signal would ever come. A
  // changed parent pid reveals that case.
  if (::getppid() != parent) ::_exit(1);
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGPIPE}) ::signal(sig, SIG_DFL);
  int null_in = ::open("/dev/null", O_RDONLY);
  if (null_in >= 0) ::dup2(null_in, 0);
  if (!out.empty()) {
    int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    if (fd >= 0) ::dup2(fd, 2);
  }
  ::dup2(2, 1);
  ::execvp(args[0], args.data());
  ::_exit(127);
}
#endif

std::string read_file(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Binds 127.0.0.1:port (0: any) and releases it again; the port it got, 0 when it could not.
uint16_t bound_port(uint16_t port) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return 0;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(port);
  socklen_t len = sizeof a;
  uint16_t got = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
    got = ntohs(a.sin_port);
  ::close(fd);
  return got;
}

// The lowest port the system hands out to a server that asks for any port (Linux's default
// where the setting cannot be read).
uint16_t lowest_assigned_port() {
  std::ifstream range("/proc/sys/net/ipv4/ip_local_port_range");
  unsigned low = 0;
  if (range >> low && low > 0 && low < 65536) return static_cast<uint16_t>(low);
  return 32768;
}

}  // namespace

// Below the range the system assigns to "any port": a server of another test that asks for any
// port can then never take this one between the pick and its use. Random within that stretch, so
// that two pickers rarely meet.
uint16_t free_loopback_port() {
  constexpr uint16_t LOWEST = 10000;
  const uint16_t below = lowest_assigned_port();
  if (below > LOWEST + 1000) {
    std::random_device seed;
    std::uniform_int_distribution<unsigned> pick(LOWEST, below - 1u);
    for (int attempt = 0; attempt < 200; ++attempt)
      if (auto port = bound_port(static_cast<uint16_t>(pick(seed)))) return port;
  }
  return bound_port(0);
}

bool port_accepts(uint16_t port) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(port);
  bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  ::close(fd);
  return ok;
}

// The child's output goes through a temporary file that is read after it exits, so a large output
// cannot block it on a full pipe. A child ended by a signal gives -1, just like one that could not
// be started.
int run_program(const std::vector<std::string>& argv, std::string* output,
                const std::filesystem::path* input) {
  std::string out;
  if (output) {
    char tmpl[] = "/tmp/korvane-run-XXXXXX";
    int fd = ::mkstemp(tmpl);
    if (fd < 0) return -1;
    ::close(fd);
    out = tmpl;
  }
  pid_t pid = spawn(argv, input ? input->string() : "", output ? out : "/dev/null");
  int status = -1;
  if (pid > 0) {
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }
  // Also runs when the spawn failed, so the temporary file is removed on that path too.
  if (output) {
    *output = read_file(out);
    std::error_code ec;
    fs::remove(out, ec);
  }
  if (pid <= 0) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

tl::expected<std::unique_ptr<Broker>, std::string> Broker::start(BrokerOptions options) {
  std::unique_ptr<Broker> b(new Broker());
  char tmpl[] = "/tmp/korvane-mosquitto-XXXXXX";
  if (!::mkdtemp(tmpl)) return tl::unexpected(std::string("cannot create a temporary folder"));
  b->dir_ = tmpl;
  b->options_ = std::move(options);
  auto passwd = b->dir_ / "passwd";
  // The file is created and limited to its owner before any user is added.
  std::ofstream(passwd).close();
  fs::permissions(passwd, fs::perms::owner_read | fs::perms::owner_write);
  for (const auto& [user, password] : b->options_.users) {
    std::string out;
    if (run_program({"mosquitto_passwd", "-b", passwd.string(), user, password}, &out) != 0)
      return tl::unexpected("mosquitto_passwd failed: " + out);
  }
  // A port found free can be taken by another process before the broker binds it (outgoing
  // connections draw from the same range), so a broker that does not come up is started again on
  // other ports.
  constexpr int ATTEMPTS = 3;
  // prepare runs again on each attempt, in the same folder, so it must cope with files it left
  // there earlier. Its ports are collected afresh each time, and the main port is added last.
  for (int attempt = 1;; ++attempt) {
    b->port_ = free_loopback_port();
    Extras extras;
    if (b->options_.prepare) extras = b->options_.prepare(b->dir_);
    b->wait_ports_ = extras.ports;
    b->wait_ports_.push_back(b->port_);
    b->write_config(extras);
    if (b->launch()) return b;
    // The log is read while b still exists, since destroying b on return deletes the folder that
    // holds it.
    if (attempt == ATTEMPTS) return tl::unexpected("mosquitto did not start:\n" + b->log());
  }
}

void Broker::write_config(const Extras& extras) const {
  std::ofstream conf(dir_ / "mosquitto.conf");
  for (const auto& line : extras.lines) conf << line << "\n";
  conf << "listener " << port_ << " 127.0.0.1\n"
       << "allow_anonymous false\n"
       << "password_file " << (dir_ / "passwd").string() << "\n"
       << "persistence false\n"
       << "log_dest stderr\n"
       << "log_type error\n";
  if (options_.verbose_log)
    conf << "log_type warning\nlog_type notice\nlog_type information\nlog_type subscribe\n";
  // Started as root, the broker would switch to the `mosquitto` user and lose access to its
  // private folder.
  if (::geteuid() == 0) conf << "user root\n";
  for (const auto& line : options_.extra_config) conf << line << "\n";
}

bool Broker::launch() {
  const std::vector<std::string> argv = {"mosquitto", "-c", (dir_ / "mosquitto.conf").string()};
  // Both spawn variants open the log for appending, so it keeps growing across attempts and
  // restarts.
  const std::string log_file = options_.log_to_file ? (dir_ / "mosquitto.log").string() : "";
#if defined(__linux__)
  pid_ = options_.end_with_parent ? spawn_tied(argv, log_file) : spawn(argv, "", log_file);
#else
  pid_ = spawn(argv, "", log_file);
#endif
  if (pid_ <= 0) return false;
  // One deadline of ten seconds covers all the ports together.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    bool all = true;
    for (uint16_t p : wait_ports_) all = all && port_accepts(p);
    if (all) return true;
    int status = 0;
    // The broker exited early and is now reaped. Clearing pid_ keeps stop from signalling a number
    // the system may reuse.
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // Still running but not ready in time: it must be ended here, or the next attempt would
  // overwrite pid_ and lose track of it.
  stop();
  return false;
}

void Broker::stop() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGTERM);
  int status = 0;
  bool gone = false;
  // 250 rounds of 20 ms give the broker about five seconds to exit. The waitpid that sees it gone
  // also reaps it.
  for (int i = 0; i < 250 && !gone; ++i) {
    gone = ::waitpid(pid_, &status, WNOHANG) == pid_;
    if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (!gone) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, &status, 0);
  }
  pid_ = -1;
}

// The configuration file is not rewritten and no other port is tried, so this fails if the old
// port has been taken meanwhile.
bool Broker::restart() {
  stop();
  return launch();
}

// The lock keeps two threads from running mosquitto_passwd on the same file at once. With reload
// false the file changes, but the running broker is not told.
bool Broker::set_user(const std::string& user, const std::string& password, bool reload) {
  std::lock_guard lock(users_);
  if (run_program({"mosquitto_passwd", "-b", (dir_ / "passwd").string(), user, password}) != 0)
    return false;
  if (reload && pid_ > 0) ::kill(pid_, SIGHUP);
  return true;
}

std::string Broker::log() const {
  return options_.log_to_file ? read_file(dir_ / "mosquitto.log") : std::string();
}

Broker::~Broker() {
  stop();
  std::error_code ec;
  // dir_ is empty when the temporary folder could not be created. The error code overload keeps a
  // failed removal from throwing out of the destructor.
  if (!dir_.empty()) fs::remove_all(dir_, ec);
}

}  // namespace mosquitto_broker
