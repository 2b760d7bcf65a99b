#pragma once
// korvane-devservice: a stand-in for the provider's service on this machine, for development
// runs and tests. Everything lives in memory; it listens on 127.0.0.1 only.
//
// How to add a module: write `tools/devservice/<topic>_routes.cpp` (or any .cpp in this folder,
// the build picks it up), define a `register_<topic>(DevService&)` function, declare it at the end
// of this header and call it from main.cpp next to the others. Register routes with
// `svc.handle(...)`, not on `svc.server` directly: `handle` records the request for the admin
// read-out and applies canned replies set by tests, so every endpoint behaves the same way.
//
// Locking: `svc.mu` guards `svc.state`, the request log and the canned replies. Handlers take it
// for short reads and writes only; never call a hook or block on I/O while holding it.
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <httplib.h>
#include <nlohmann/json.hpp>

namespace devservice {

using Json = nlohmann::ordered_json;

inline constexpr const char* DEFAULT_DEMO_USER = "demo";
inline constexpr const char* DEFAULT_DEMO_PASSWORD = "demo";
inline constexpr const char* SESSION_COOKIE_NAME = "tal-session";

struct Options {
  int port = 0;  // 0 picks a free port
  std::string demo_user = DEFAULT_DEMO_USER;
  std::string demo_password = DEFAULT_DEMO_PASSWORD;  // --demo-password
  std::string demo_display_name = "Demo User";
  int mqtt_port = 0;  // advertised broker port; 0 = no MQTT credentials in replies
};

// One request as the service received it, for tests that check what the client sent.
struct RecordedRequest {
  uint64_t seq = 0;
  std::string method;
  std::string path;    // without the query
  std::string target;  // path and query as sent
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  std::string remote_addr;
  int remote_port = 0;
};

// A reply a test asked for, served instead of the real handler for "METHOD path".
struct CannedReply {
  int status = 200;
  std::string body;
  std::string content_type = "application/json";
  std::vector<std::pair<std::string, std::string>> headers;  // Set-Cookie may repeat
  bool drop = false;  // close the connection without any reply
  int times = -1;     // how many requests it serves; -1 = until reset
  // Announce the whole body, send its first half, then close the connection.
  bool truncate = false;
};

struct Device {
  std::string device_id;
  std::string user;
  std::string device_type;
  std::string device_name;
  std::string cpu_id;
  std::string os_info;
  std::string mqtt_token;  // password for the broker; user name is the device id
};

struct Session {
  std::string user;
  std::string device_id;
  bool remember_me = false;
};

struct Notification {
  std::string notification_id;
  std::string title;
  std::string content;
  std::string notification_type;
  std::string created_at;
  bool is_read = false;
};

// What the simulated service keeps. Reports are kept as the JSON the client sent.
struct State {
  std::map<std::string, Session> sessions;  // cookie value -> session
  std::map<std::string, Device> devices;    // device id -> device
  bool refuse_sessions = false;             // every session check answers "not authenticated"
  std::vector<Json> heartbeats;
  std::vector<Json> hardware_reports;
  std::vector<Json> disk_alerts;
  std::vector<Json> software_lists;
  std::vector<Notification> notifications;
  Json collection_config;  // the `config` member of the collection-config reply
  Json contract_status;    // the whole contract-status reply
  uint64_t next_notification = 1;
};

State default_state(const Options& options);
// The notification list a fresh simulator serves: read and unread entries, the three known types
// and an unknown one, a multi-line content and a time without "T" (oldest first).
std::vector<Notification> demo_notifications();

class DevService {
 public:
  explicit DevService(Options options);
  DevService(const DevService&) = delete;
  DevService& operator=(const DevService&) = delete;

  using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;
  // Registers an endpoint. `method` is GET, POST, PUT, PATCH or DELETE; `pattern` is httplib's
  // regular expression over the path.
  void handle(const std::string& method, const std::string& pattern, Handler handler);

  httplib::Server server;
  Options options;
  std::string base_url;  // "http://127.0.0.1:PORT", set before any register_* runs
  int port = 0;

  std::mutex mu;
  State state;
  std::vector<RecordedRequest> requests;
  std::map<std::string, CannedReply> canned;  // key: "METHOD path"
  uint64_t next_seq = 1;

  std::atomic<uint64_t> accepted_connections{0};

  // Broker settings advertised in sign-in and session-check replies (the MQTT module sets the
  // port when it has started its broker). Read under `mu`.
  std::string mqtt_host = "127.0.0.1";
  int mqtt_port = 0;

  // Hooks for other modules. Called without `mu` held.
  // A device got (new) broker credentials: user name = device id, password = token.
  std::vector<std::function<void(const std::string& device_id, const std::string& token)>>
      on_device_credentials;
  // The admin reset ran (state is back to the default).
  std::vector<std::function<void()>> on_reset;
  // The process is stopping (stop child processes, remove temporary files).
  std::vector<std::function<void()>> on_shutdown;

  // Helpers for handlers.
  // The session of the request's "tal-session" cookie, if the service knows it. Takes `mu`.
  std::optional<Session> session_of(const httplib::Request& req);
  // Like session_of, but answers 401 itself when there is no accepted session.
  std::optional<Session> require_session(const httplib::Request& req, httplib::Response& res);
  // Broker credentials for a device as a JSON object, or null when no broker is advertised.
  // Caller holds `mu`.
  Json mqtt_info_locked(const std::string& device_id) const;
  void notify_credentials(const std::string& device_id, const std::string& token);
  void reset();

  // Registers the fallback routes (record + canned reply or 404). main.cpp calls it last.
  void finish_routes();

 private:
  bool serve_canned(const httplib::Request& req, httplib::Response& res);
  void record(const httplib::Request& req);
};

// Small reply helpers.
void reply_json(httplib::Response& res, int status, const Json& body);
// Whether a peer address is the loopback interface.
bool is_loopback(const std::string& addr);
// An admin handler: answers loopback peers only (403 otherwise) and turns an exception from a bad
// request body into a 400.
DevService::Handler admin(DevService::Handler inner);
std::string random_hex(size_t bytes);
// The bytes written as hexadecimal digits ("c3a9" -> "\xc3\xa9"): bodies that are not UTF-8, which
// a JSON admin request cannot carry as text. Throws std::invalid_argument on anything else.
std::string bytes_from_hex(const std::string& hex);
// Parses a JSON request body; on failure answers 400 and gives none.
std::optional<nlohmann::json> parse_body(const httplib::Request& req, httplib::Response& res);
std::string cookie_value(const httplib::Request& req, const std::string& name);
std::string now_rfc3339();

// Closes the request's TCP connection at once, so the client gets no reply at all.
void drop_connection(const httplib::Request& req);
// Closes every client connection to the given local port (idle keep-alive connections would
// otherwise hold a stopping server for their whole keep-alive time).
void close_connections_to(int local_port);

// Modules. main.cpp calls each one once, in this order, before the server starts listening.
void register_auth_routes(DevService& svc);          // /login, /logout, /api/auth/status
void register_device_routes(DevService& svc);        // /api/device/*, /api/collection-config
void register_notification_routes(DevService& svc);  // /api/notifications*
void register_customer_routes(DevService& svc);      // /api/customer/contract-status
void register_update_routes(DevService& svc);        // /api/client/version, the package
void register_mqtt(DevService& svc);                 // the broker and publish endpoints
void register_admin_routes(DevService& svc);         // /admin/* (tests)

}  // namespace devservice
