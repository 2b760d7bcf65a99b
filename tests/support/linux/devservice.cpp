#include "support/linux/devservice.hpp"
#include "util/text.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <thread>

#include <httplib.h>

extern char** environ;

namespace test_support {
namespace {

std::string binary_path() {
  if (const char* p = std::getenv("KORVANE_DEVSERVICE_BIN"); p && *p) return p;
  return KORVANE_DEVSERVICE_BIN;
}

// Reads one line from fd, giving up after `limit` (a simulator that never starts must not hang
// the test run).
std::string read_line(int fd, std::chrono::seconds limit) {
  std::string line;
  auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) throw std::runtime_error("devservice did not start in time");
    pollfd p{fd, POLLIN, 0};
    int r = ::poll(&p, 1, static_cast<int>(left.count()));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) continue;
    char c;
    ssize_t n = ::read(fd, &c, 1);
    if (n <= 0) throw std::runtime_error("devservice exited before it was ready: " + line);
    if (c == '\n') return line;
    line.push_back(c);
  }
}

}  // namespace

DevService::DevService(std::vector<std::string> extra_args) {
  int out[2];
  if (::pipe(out) != 0) throw std::runtime_error("pipe failed");
  std::string bin = binary_path();
  std::vector<std::string> args = {bin, "--port", "0"};
  args.insert(args.end(), extra_args.begin(), extra_args.end());
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  posix_spawn_file_actions_addclose(&actions, out[1]);
  int rc = posix_spawn(&pid_, bin.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  if (rc != 0) {
    ::close(out[0]);
    pid_ = -1;
    throw std::runtime_error("cannot start " + bin);
  }
  std::string line;
  try {
    line = read_line(out[0], std::chrono::seconds(60));
  } catch (...) {
    ::close(out[0]);
    stop();
    throw;
  }
  ::close(out[0]);  // the simulator ignores SIGPIPE; nothing else is read from it
  const std::string prefix = "DEVSERVICE: ";
  if (line.rfind(prefix, 0) != 0) {
    stop();
    throw std::runtime_error("unexpected first line from devservice: " + line);
  }
  base_url_ = line.substr(prefix.size());
  port_ = std::stoi(base_url_.substr(base_url_.rfind(':') + 1));
}

DevService::~DevService() {
  stop();
}

void DevService::stop() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGTERM);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  for (;;) {
    int status = 0;
    pid_t r = ::waitpid(pid_, &status, WNOHANG);
    if (r == pid_ || (r < 0 && errno != EINTR)) break;
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  pid_ = -1;
}

nlohmann::json DevService::call(const std::string& method, const std::string& path,
                                const std::string& body) {
  httplib::Client client("127.0.0.1", port_);
  auto res = method == "GET"    ? client.Get(path)
             : method == "POST" ? client.Post(path, body, "application/json")
                                : client.Delete(path);
  if (!res) throw std::runtime_error("devservice admin call failed: " + method + " " + path);
  if (res->status != 200)
    throw std::runtime_error("devservice admin call " + path + ": " + std::to_string(res->status) +
                             " " + res->body);
  return nlohmann::json::parse(res->body);
}

nlohmann::json DevService::admin_get(const std::string& path) {
  return call("GET", path, "");
}
nlohmann::json DevService::admin_post(const std::string& path, const nlohmann::json& body) {
  return call("POST", path, body.dump());
}
nlohmann::json DevService::admin_delete(const std::string& path) {
  return call("DELETE", path, "");
}

void DevService::set_reply(const std::string& method, const std::string& path, int status,
                           const std::string& body, const std::string& content_type,
                           const std::vector<std::pair<std::string, std::string>>& headers) {
  nlohmann::json h = nlohmann::json::array();
  for (const auto& [k, v] : headers) h.push_back({k, v});
  admin_post("/admin/reply", {{"method", method},
                              {"path", path},
                              {"status", status},
                              {"body", body},
                              {"content_type", content_type},
                              {"headers", h}});
}

void DevService::drop_connection(const std::string& method, const std::string& path) {
  admin_post("/admin/reply", {{"method", method}, {"path", path}, {"drop", true}});
}

void DevService::refuse_sessions(bool refuse) {
  admin_post("/admin/refuse-sessions", {{"refuse", refuse}});
}

nlohmann::json DevService::requests(const std::string& path) {
  if (path.empty()) return admin_get("/admin/requests");
  httplib::Params params{{"path", path}};
  return admin_get("/admin/requests?" + httplib::detail::params_to_query_str(params));
}

uint64_t DevService::accepted_connections() {
  return admin_get("/admin/connections").at("accepted").get<uint64_t>();
}

void DevService::reset() {
  admin_post("/admin/reset");
}

std::string DevService::header(const nlohmann::json& request, const std::string& name) {
  for (const auto& h : request.at("headers"))
    if (util::text::iequals_ascii(h.at(0).get<std::string>(), name))
      return h.at(1).get<std::string>();
  return {};
}

bool DevService::has_header(const nlohmann::json& request, const std::string& name) {
  for (const auto& h : request.at("headers"))
    if (util::text::iequals_ascii(h.at(0).get<std::string>(), name)) return true;
  return false;
}

std::string DevService::hex(const std::string& bytes) {
  static constexpr char DIGITS[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (unsigned char c : bytes) {
    out.push_back(DIGITS[c >> 4]);
    out.push_back(DIGITS[c & 0xF]);
  }
  return out;
}

std::string closed_loopback_url() {
  // Bind a free port and release it: nothing listens there afterwards.
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = 0;
  socklen_t len = sizeof addr;
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    if (fd >= 0) ::close(fd);
    throw std::runtime_error("cannot find a free loopback port");
  }
  int port = ntohs(addr.sin_port);
  ::close(fd);
  return "http://127.0.0.1:" + std::to_string(port);
}

}  // namespace test_support
