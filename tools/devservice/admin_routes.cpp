// Loopback admin endpoints that tests and developers use to steer the simulated service and to
// read what the client sent. They are not recorded and canned replies do not apply to them.
#include "service.hpp"

namespace devservice {
namespace {

using Handler = DevService::Handler;

nlohmann::json body_of(const httplib::Request& req) {
  if (req.body.empty()) return nlohmann::json::object();
  return nlohmann::json::parse(req.body);
}

Json request_json(const RecordedRequest& r) {
  Json headers = Json::array();
  for (const auto& [k, v] : r.headers) headers.push_back(Json::array({k, v}));
  return Json{{"seq", r.seq},
              {"method", r.method},
              {"path", r.path},
              {"target", r.target},
              {"headers", headers},
              {"body", r.body},
              {"remote_addr", r.remote_addr},
              {"remote_port", r.remote_port}};
}

}  // namespace

void register_admin_routes(DevService& svc) {
  auto& s = svc.server;

  s.Post("/admin/reset", admin([&svc](const httplib::Request&, httplib::Response& res) {
           svc.reset();
           reply_json(res, 200, Json{{"ok", true}});
         }));

  // {"method": "POST", "path": "/login", "status": 500, "body": "...", "content_type": "...",
  //  "headers": [["Set-Cookie", "a=1"], ...], "drop": false, "times": -1}
  // "body_hex": "7b22...": the body as hexadecimal digits instead (bytes that are not UTF-8);
  // "truncate": true: the whole length is announced, half the body sent, the connection closed.
  s.Post("/admin/reply", admin([&svc](const httplib::Request& req, httplib::Response& res) {
           auto b = body_of(req);
           CannedReply c;
           const std::string method = b.value("method", std::string("GET"));
           const std::string path = b.at("path").get<std::string>();
           c.status = b.value("status", 200);
           c.body = b.contains("body_hex") ? bytes_from_hex(b.at("body_hex").get<std::string>())
                                           : b.value("body", std::string());
           c.truncate = b.value("truncate", false);
           c.content_type = b.value("content_type", std::string("application/json"));
           if (b.contains("headers"))
             for (const auto& h : b.at("headers"))
               c.headers.emplace_back(h.at(0).get<std::string>(), h.at(1).get<std::string>());
           c.drop = b.value("drop", false);
           c.times = b.value("times", -1);
           {
             std::lock_guard lock(svc.mu);
             svc.canned[method + " " + path] = std::move(c);
           }
           reply_json(res, 200, Json{{"ok", true}});
         }));

  s.Delete("/admin/reply", admin([&svc](const httplib::Request&, httplib::Response& res) {
             std::lock_guard lock(svc.mu);
             svc.canned.clear();
             reply_json(res, 200, Json{{"ok", true}});
           }));

  // {"refuse": true}: every session check answers "not authenticated", other calls 401.
  s.Post("/admin/refuse-sessions",
         admin([&svc](const httplib::Request& req, httplib::Response& res) {
           auto b = body_of(req);
           std::lock_guard lock(svc.mu);
           svc.state.refuse_sessions = b.value("refuse", true);
           reply_json(res, 200, Json{{"ok", true}});
         }));

  // Recorded requests, oldest first; ?path=/login keeps only that path.
  s.Get("/admin/requests", admin([&svc](const httplib::Request& req, httplib::Response& res) {
          const std::string only = req.get_param_value("path");
          Json list = Json::array();
          std::lock_guard lock(svc.mu);
          for (const auto& r : svc.requests)
            if (only.empty() || r.path == only) list.push_back(request_json(r));
          reply_json(res, 200, list);
        }));

  s.Delete("/admin/requests", admin([&svc](const httplib::Request&, httplib::Response& res) {
             std::lock_guard lock(svc.mu);
             svc.requests.clear();
             reply_json(res, 200, Json{{"ok", true}});
           }));

  // TCP connections accepted since start (admin connections included).
  s.Get("/admin/connections", admin([&svc](const httplib::Request&, httplib::Response& res) {
          reply_json(res, 200, Json{{"accepted", svc.accepted_connections.load()}});
        }));

  s.Get("/admin/reports", admin([&svc](const httplib::Request&, httplib::Response& res) {
          std::lock_guard lock(svc.mu);
          reply_json(res, 200,
                     Json{{"heartbeats", svc.state.heartbeats},
                          {"hardware_reports", svc.state.hardware_reports},
                          {"disk_alerts", svc.state.disk_alerts},
                          {"software_lists", svc.state.software_lists}});
        }));

  // Devices and sessions the service knows (tokens left out).
  s.Get("/admin/devices", admin([&svc](const httplib::Request&, httplib::Response& res) {
          Json list = Json::array();
          std::lock_guard lock(svc.mu);
          for (const auto& [id, d] : svc.state.devices)
            list.push_back(Json{{"device_id", d.device_id},
                                {"user", d.user},
                                {"device_type", d.device_type},
                                {"device_name", d.device_name},
                                {"cpu_id", d.cpu_id},
                                {"os_info", d.os_info}});
          reply_json(res, 200, Json{{"devices", list}, {"sessions", svc.state.sessions.size()}});
        }));

  // Forget every session, as a service restart would.
  s.Post("/admin/sessions/clear", admin([&svc](const httplib::Request&, httplib::Response& res) {
           std::lock_guard lock(svc.mu);
           svc.state.sessions.clear();
           reply_json(res, 200, Json{{"ok", true}});
         }));

  // {"title", "content", "notification_type", "is_read"} -> {"notification_id"}
  s.Post("/admin/notifications", admin([&svc](const httplib::Request& req, httplib::Response& res) {
           auto b = body_of(req);
           Notification n;
           n.title = b.value("title", std::string("通知"));
           n.content = b.value("content", std::string());
           n.notification_type = b.value("notification_type", std::string("info"));
           n.is_read = b.value("is_read", false);
           n.created_at = b.value("created_at", now_rfc3339());
           std::lock_guard lock(svc.mu);
           n.notification_id =
               b.value("notification_id", "n-" + std::to_string(svc.state.next_notification++));
           svc.state.notifications.push_back(n);
           reply_json(res, 200, Json{{"notification_id", n.notification_id}});
         }));

  // Body: the `config` record served by /api/collection-config, taken as given.
  s.Post("/admin/collection-config",
         admin([&svc](const httplib::Request& req, httplib::Response& res) {
           auto b = Json::parse(req.body);
           std::lock_guard lock(svc.mu);
           svc.state.collection_config = std::move(b);
           reply_json(res, 200, Json{{"ok", true}});
         }));

  // Body: the whole contract-status reply, taken as given.
  s.Post("/admin/contract-status",
         admin([&svc](const httplib::Request& req, httplib::Response& res) {
           auto b = Json::parse(req.body);
           std::lock_guard lock(svc.mu);
           svc.state.contract_status = std::move(b);
           reply_json(res, 200, Json{{"ok", true}});
         }));

  // {"port": N, "host": "127.0.0.1"}: broker advertised in sign-in and session-check replies.
  s.Post("/admin/mqtt", admin([&svc](const httplib::Request& req, httplib::Response& res) {
           auto b = body_of(req);
           std::lock_guard lock(svc.mu);
           svc.mqtt_port = b.value("port", 0);
           svc.mqtt_host = b.value("host", svc.mqtt_host);
           reply_json(res, 200, Json{{"ok", true}});
         }));
}

}  // namespace devservice
