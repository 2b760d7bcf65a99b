#pragma once
// Starts the service simulator (korvane-devservice) for one test and steers it through its admin
// endpoints. Usage:
//
//   test_support::DevService svc;                    // starts on a free loopback port
//   svc.set_reply("GET", "/api/auth/status", 500, "<html>oops</html>", "text/html");
//   ... point the client at svc.base_url() ...
//   auto sent = svc.requests("/login");              // what the client sent, oldest first
//
// The process is stopped (SIGTERM, then SIGKILL) when the object goes away. Admin calls throw
// std::runtime_error when the simulator does not answer as expected, which fails the test.
// The binary is KORVANE_DEVSERVICE_BIN (environment variable of that name overrides the built-in
// path).
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace test_support {

class DevService {
 public:
  // Extra command-line arguments, e.g. {"--demo-password", "secret"}.
  explicit DevService(std::vector<std::string> extra_args = {});
  ~DevService();
  DevService(const DevService&) = delete;
  DevService& operator=(const DevService&) = delete;

  const std::string& base_url() const { return base_url_; }  // "http://127.0.0.1:PORT"
  int port() const { return port_; }
  pid_t pid() const { return pid_; }
  // Stops the simulator now (the port is then closed).
  void stop();

  // Raw admin calls: path such as "/admin/requests"; the reply body parsed as JSON.
  nlohmann::json admin_get(const std::string& path);
  nlohmann::json admin_post(const std::string& path,
                            const nlohmann::json& body = nlohmann::json::object());
  nlohmann::json admin_delete(const std::string& path);

  // Canned reply for "METHOD path" until reset. headers may repeat (several Set-Cookie).
  void set_reply(const std::string& method, const std::string& path, int status,
                 const std::string& body, const std::string& content_type = "application/json",
                 const std::vector<std::pair<std::string, std::string>>& headers = {});
  // The next requests to "METHOD path" get their connection closed without any reply.
  void drop_connection(const std::string& method, const std::string& path);
  // Every session check answers "not authenticated", other calls 401.
  void refuse_sessions(bool refuse = true);
  // Recorded requests (objects with method, path, target, headers [[name, value]...], body,
  // remote_port), optionally only those for one path.
  nlohmann::json requests(const std::string& path = "");
  // TCP connections the simulator has accepted (admin connections included).
  uint64_t accepted_connections();
  // Back to the initial state: data, canned replies, request log.
  void reset();

  // Value of the first header with this name (case-insensitive) in a recorded request; empty
  // when absent. has_header tells absence apart from an empty value.
  static std::string header(const nlohmann::json& request, const std::string& name);
  static bool has_header(const nlohmann::json& request, const std::string& name);
  // Bytes as the admin interface takes them where a body need not be UTF-8 ("body_hex",
  // "raw_hex"): two lower-case hexadecimal digits each.
  static std::string hex(const std::string& bytes);

 private:
  nlohmann::json call(const std::string& method, const std::string& path, const std::string& body);

  pid_t pid_ = -1;
  int port_ = 0;
  std::string base_url_;
};

// A loopback address where nothing listens (a service that is down).
std::string closed_loopback_url();

}  // namespace test_support
