#include "support/mosquitto.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace test_support {
namespace fs = std::filesystem;

uint16_t free_loopback_port() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = 0;
  socklen_t len = sizeof a;
  uint16_t port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
    port = ntohs(a.sin_port);
  ::close(fd);
  return port;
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

namespace {

pid_t spawn(const std::vector<std::string>& argv, const fs::path* out_file,
            const fs::path* in_file = nullptr) {
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  std::string in = in_file ? in_file->string() : "/dev/null";
  posix_spawn_file_actions_addopen(&fa, 0, in.c_str(), O_RDONLY, 0);
  std::string out = out_file ? out_file->string() : "/dev/null";
  posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
  posix_spawn_file_actions_adddup2(&fa, 1, 2);
  pid_t pid = -1;
  int rc = posix_spawnp(&pid, args[0], &fa, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  return rc == 0 ? pid : -1;
}

}  // namespace

int run_program(const std::vector<std::string>& argv, std::string* output,
                const std::filesystem::path* input) {
  char tmpl[] = "/tmp/korvane-run-XXXXXX";
  int fd = ::mkstemp(tmpl);
  if (fd < 0) return -1;
  ::close(fd);
  fs::path out(tmpl);
  pid_t pid = spawn(argv, &out, input);
  int status = -1;
  if (pid > 0) ::waitpid(pid, &status, 0);
  if (output) {
    std::ifstream in(out);
    std::stringstream ss;
    ss << in.rdbuf();
    *output = ss.str();
  }
  fs::remove(out);
  if (pid <= 0) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::unique_ptr<Mosquitto> Mosquitto::start(MosquittoOptions options) {
  std::unique_ptr<Mosquitto> m(new Mosquitto());
  char tmpl[] = "/tmp/korvane-mosquitto-XXXXXX";
  if (!::mkdtemp(tmpl)) {
    ADD_FAILURE() << "cannot create a temporary folder";
    return nullptr;
  }
  m->dir_ = tmpl;
  m->port_ = free_loopback_port();
  auto passwd = m->dir_ / "passwd";
  std::ofstream(passwd).close();
  fs::permissions(passwd, fs::perms::owner_read | fs::perms::owner_write);
  for (const auto& [user, password] : options.users) {
    std::string out;
    if (run_program({"mosquitto_passwd", "-b", passwd.string(), user, password}, &out) != 0) {
      ADD_FAILURE() << "mosquitto_passwd failed: " << out;
      return nullptr;
    }
  }
  std::ofstream conf(m->dir_ / "mosquitto.conf");
  conf << "listener " << m->port_ << " 127.0.0.1\n"
       << "allow_anonymous false\n"
       << "password_file " << passwd.string() << "\n"
       << "persistence false\n"
       << "log_dest stderr\n"
       << "log_type error\nlog_type warning\nlog_type notice\nlog_type information\n";
  // Started as root, the broker would switch to the `mosquitto` user and lose access to the
  // private temporary folder.
  if (::geteuid() == 0) conf << "user root\n";
  for (const auto& line : options.extra_config) conf << line << "\n";
  conf.close();
  if (!m->launch()) {
    ADD_FAILURE() << "mosquitto did not start:\n" << m->log();
    return nullptr;
  }
  return m;
}

bool Mosquitto::launch() {
  auto log_file = dir_ / "mosquitto.log";
  pid_ = spawn({"mosquitto", "-c", (dir_ / "mosquitto.conf").string()}, &log_file);
  if (pid_ <= 0) return false;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    if (port_accepts(port_)) return true;
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  stop();
  return false;
}

void Mosquitto::stop() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGTERM);
  int status = 0;
  ::waitpid(pid_, &status, 0);
  pid_ = -1;
}

bool Mosquitto::restart() {
  stop();
  return launch();
}

bool Mosquitto::set_user(const std::string& user, const std::string& password) {
  if (run_program({"mosquitto_passwd", "-b", (dir_ / "passwd").string(), user, password}) != 0)
    return false;
  if (pid_ > 0) ::kill(pid_, SIGHUP);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  return true;
}

std::string Mosquitto::log() const {
  std::ifstream in(dir_ / "mosquitto.log");
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

bool publish_lines(const Mosquitto& broker, const std::string& user, const std::string& password,
                   const std::string& topic, const std::vector<std::string>& lines) {
  auto file = broker.folder() / ("publish-" + std::to_string(::getpid()) + ".txt");
  {
    std::ofstream out(file, std::ios::binary);
    for (const auto& l : lines) out << l << "\n";
  }
  std::string output;
  int rc = run_program({"mosquitto_pub", "-h", "127.0.0.1", "-p", std::to_string(broker.port()),
                        "-u", user, "-P", password, "-t", topic, "-q", "1", "-l"},
                       &output, &file);
  fs::remove(file);
  if (rc != 0) ADD_FAILURE() << "mosquitto_pub failed: " << output;
  return rc == 0;
}

Mosquitto::~Mosquitto() {
  stop();
  std::error_code ec;
  if (!dir_.empty()) fs::remove_all(dir_, ec);
}

}  // namespace test_support
