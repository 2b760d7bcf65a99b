#include "service.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <chrono>
#include <ctime>
#include <memory>
#include <random>
#include <stdexcept>
#include <type_traits>
#include <utility>

#include <openssl/rand.h>

namespace devservice {
namespace {

// What TaskQueue::enqueue returns: nothing up to cpp-httplib 0.14, whether the task was taken
// since 0.15.
using EnqueueResult =
    decltype(std::declval<httplib::TaskQueue&>().enqueue(std::declval<std::function<void()>>()));

// httplib hands every accepted connection to its task queue exactly once, so counting the
// queued jobs counts the TCP connections the service accepted.
class CountingPool : public httplib::TaskQueue {
 public:
  CountingPool(size_t threads, std::atomic<uint64_t>* counter)
      : pool_(threads), counter_(counter) {}
  EnqueueResult enqueue(std::function<void()> fn) override {
    counter_->fetch_add(1);
    return pool_.enqueue(std::move(fn));
  }
  void shutdown() override { pool_.shutdown(); }

 private:
  httplib::ThreadPool pool_;
  std::atomic<uint64_t>* counter_;
};

std::string path_of(const httplib::Request& req) {
  return req.path;
}

}  // namespace

State default_state(const Options& options) {
  State s;
  s.collection_config = Json{{"id", 1},
                             {"config_name", "預設排程"},
                             {"collection_mode", "interval"},
                             {"interval_days", 1},
                             {"interval_hours", 9},
                             {"monthly_dates", nullptr},
                             {"monthly_hour", nullptr},
                             {"scheduled_times", nullptr},
                             {"is_enabled", true},
                             {"use_hash_distribution", false},
                             {"created_at", "2026-01-01T00:00:00Z"},
                             {"updated_at", "2026-01-01T00:00:00Z"}};
  s.contract_status =
      Json{{"user_id", "u-" + options.demo_user},
           {"username", options.demo_user},
           {"has_active_contract", true},
           {"bindings", Json::array({Json{{"binding_id", 1},
                                          {"address_id", "addr-1"},
                                          {"company_name", "示範科技股份有限公司"},
                                          {"city_name", "台北市"},
                                          {"district_name", "信義區"},
                                          {"address", "松高路 1 號"},
                                          {"binding_status", "active"},
                                          {"contract_status", "active"},
                                          {"contract_end_date", "2027-12-31"},
                                          {"responsible_engineer_name", "王工程師"}}})}};
  s.notifications = demo_notifications();
  s.next_notification = s.notifications.size() + 1;
  return s;
}

DevService::DevService(Options opts) : options(std::move(opts)) {
  state = default_state(options);
  mqtt_port = options.mqtt_port;
  server.new_task_queue = [this] { return new CountingPool(32, &accepted_connections); };
  server.set_keep_alive_max_count(1000);
  server.set_keep_alive_timeout(30);
}

void DevService::record(const httplib::Request& req) {
  RecordedRequest r;
  r.method = req.method;
  r.path = path_of(req);
  r.target = req.target;
  for (const auto& [k, v] : req.headers) {
    // httplib adds these itself; they were not sent by the client.
    if (k == "REMOTE_ADDR" || k == "REMOTE_PORT" || k == "LOCAL_ADDR" || k == "LOCAL_PORT")
      continue;
    r.headers.emplace_back(k, v);
  }
  r.body = req.body;
  r.remote_addr = req.remote_addr;
  r.remote_port = req.remote_port;
  std::lock_guard lock(mu);
  r.seq = next_seq++;
  requests.push_back(std::move(r));
}

bool DevService::serve_canned(const httplib::Request& req, httplib::Response& res) {
  CannedReply reply;
  {
    std::lock_guard lock(mu);
    auto it = canned.find(req.method + " " + path_of(req));
    if (it == canned.end()) return false;
    reply = it->second;
    if (it->second.times > 0 && --it->second.times == 0) canned.erase(it);
  }
  if (reply.drop) {
    drop_connection(req);
    res.status = 500;
    return true;
  }
  res.status = reply.status;
  for (const auto& [k, v] : reply.headers) res.headers.emplace(k, v);
  if (!reply.truncate) {
    res.set_content(reply.body, reply.content_type.c_str());
    return true;
  }
  auto text = std::make_shared<std::string>(std::move(reply.body));
  res.set_content_provider(text->size(), reply.content_type.c_str(),
                           [text](size_t offset, size_t, httplib::DataSink& sink) {
                             if (offset > 0) return false;  // breaks off after the first half
                             return sink.write(text->data(), text->size() / 2);
                           });
  return true;
}

void DevService::handle(const std::string& method, const std::string& pattern, Handler handler) {
  auto wrapped = [this, handler = std::move(handler)](const httplib::Request& req,
                                                      httplib::Response& res) {
    record(req);
    if (serve_canned(req, res)) return;
    handler(req, res);
  };
  if (method == "GET")
    server.Get(pattern, wrapped);
  else if (method == "POST")
    server.Post(pattern, wrapped);
  else if (method == "PUT")
    server.Put(pattern, wrapped);
  else if (method == "PATCH")
    server.Patch(pattern, wrapped);
  else if (method == "DELETE")
    server.Delete(pattern, wrapped);
  else
    throw std::invalid_argument("unsupported method " + method);
}

void DevService::finish_routes() {
  for (const char* m : {"GET", "POST", "PUT", "PATCH", "DELETE"}) {
    handle(m, ".*", [](const httplib::Request&, httplib::Response& res) {
      reply_json(res, 404, Json{{"success", false}, {"error", "not found"}});
    });
  }
}

std::optional<Session> DevService::session_of(const httplib::Request& req) {
  auto value = cookie_value(req, SESSION_COOKIE_NAME);
  if (value.empty()) return std::nullopt;
  std::lock_guard lock(mu);
  auto it = state.sessions.find(value);
  if (it == state.sessions.end()) return std::nullopt;
  return it->second;
}

std::optional<Session> DevService::require_session(const httplib::Request& req,
                                                   httplib::Response& res) {
  auto session = session_of(req);
  bool refused = false;
  {
    std::lock_guard lock(mu);
    refused = state.refuse_sessions;
  }
  if (!session || refused) {
    reply_json(res, 401, Json{{"success", false}, {"error", "未登入或登入已逾時"}});
    return std::nullopt;
  }
  return session;
}

Json DevService::mqtt_info_locked(const std::string& device_id) const {
  if (mqtt_port <= 0) return nullptr;
  auto it = state.devices.find(device_id);
  if (it == state.devices.end()) return nullptr;
  return Json{{"token", it->second.mqtt_token}, {"host", mqtt_host}, {"port", mqtt_port}};
}

void DevService::notify_credentials(const std::string& device_id, const std::string& token) {
  for (auto& hook : on_device_credentials) hook(device_id, token);
}

void DevService::reset() {
  {
    std::lock_guard lock(mu);
    state = default_state(options);
    requests.clear();
    canned.clear();
  }
  for (auto& hook : on_reset) hook();
}

bool is_loopback(const std::string& addr) {
  return addr == "::1" || addr.rfind("127.", 0) == 0 || addr == "::ffff:127.0.0.1";
}

DevService::Handler admin(DevService::Handler inner) {
  return [inner = std::move(inner)](const httplib::Request& req, httplib::Response& res) {
    if (!is_loopback(req.remote_addr)) {
      reply_json(res, 403, Json{{"error", "loopback only"}});
      return;
    }
    try {
      inner(req, res);
    } catch (const std::exception& e) {
      reply_json(res, 400, Json{{"error", e.what()}});
    }
  };
}

void reply_json(httplib::Response& res, int status, const Json& body) {
  res.status = status;
  res.set_content(body.dump(), "application/json");
}

std::string random_hex(size_t bytes) {
  std::vector<unsigned char> b(bytes);
  if (RAND_bytes(b.data(), static_cast<int>(b.size())) != 1) {
    std::random_device rd;
    for (auto& x : b) x = static_cast<unsigned char>(rd());
  }
  static constexpr char hex[] = "0123456789abcdef";
  std::string out;
  for (auto c : b) {
    out.push_back(hex[c >> 4]);
    out.push_back(hex[c & 0x0F]);
  }
  return out;
}

std::optional<nlohmann::json> parse_body(const httplib::Request& req, httplib::Response& res) {
  try {
    return nlohmann::json::parse(req.body);
  } catch (const std::exception& e) {
    reply_json(res, 400,
               Json{{"success", false}, {"error", std::string("invalid JSON: ") + e.what()}});
    return std::nullopt;
  }
}

std::string cookie_value(const httplib::Request& req, const std::string& name) {
  // Every Cookie header, read from the headers themselves: how get_header_value takes an index
  // differs between cpp-httplib releases.
  auto [first_header, last_header] = req.headers.equal_range("Cookie");
  for (auto it = first_header; it != last_header; ++it) {
    const std::string& header = it->second;
    size_t pos = 0;
    while (pos <= header.size()) {
      auto end = header.find(';', pos);
      if (end == std::string::npos) end = header.size();
      std::string part = header.substr(pos, end - pos);
      auto first = part.find_first_not_of(' ');
      if (first != std::string::npos) part = part.substr(first);
      if (part.rfind(name + "=", 0) == 0) return part.substr(name.size() + 1);
      pos = end + 1;
    }
  }
  return {};
}

std::string now_rfc3339() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return buf;
}

namespace {

int port_of(const sockaddr_storage& a) {
  if (a.ss_family == AF_INET) return ntohs(reinterpret_cast<const sockaddr_in&>(a).sin_port);
  if (a.ss_family == AF_INET6) return ntohs(reinterpret_cast<const sockaddr_in6&>(a).sin6_port);
  return -1;
}

// Shuts down connected sockets of this process whose ports match (peer_port -1: any peer).
// httplib does not hand sockets to handlers, so they are found by their ports.
void shutdown_matching(int local_port, int peer_port) {
  for (int fd = 3; fd < 65536; ++fd) {
    sockaddr_storage local{}, peer{};
    socklen_t ll = sizeof local, pl = sizeof peer;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &ll) != 0) continue;
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &pl) != 0) continue;
    if (port_of(local) != local_port) continue;
    if (peer_port != -1 && port_of(peer) != peer_port) continue;
    ::shutdown(fd, SHUT_RDWR);
    if (peer_port != -1) return;
  }
}

}  // namespace

std::string bytes_from_hex(const std::string& hex) {
  auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    throw std::invalid_argument("not a hexadecimal digit");
  };
  if (hex.size() % 2 != 0) throw std::invalid_argument("odd number of hexadecimal digits");
  std::string out;
  for (size_t i = 0; i < hex.size(); i += 2)
    out.push_back(static_cast<char>(digit(hex[i]) * 16 + digit(hex[i + 1])));
  return out;
}

void drop_connection(const httplib::Request& req) {
  shutdown_matching(req.local_port, req.remote_port);
}

void close_connections_to(int local_port) {
  shutdown_matching(local_port, -1);
}

}  // namespace devservice
