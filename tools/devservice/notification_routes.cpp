// The notification list of the simulated service.
#include "service.hpp"

namespace devservice {
namespace {

Json to_json(const Notification& n) {
  return Json{{"notification_id", n.notification_id},
              {"title", n.title},
              {"content", n.content},
              {"notification_type", n.notification_type},
              {"created_at", n.created_at},
              {"is_read", n.is_read}};
}

}  // namespace

void register_notification_routes(DevService& svc) {
  svc.handle("GET", "/api/notifications",
             [&svc](const httplib::Request& req, httplib::Response& res) {
               if (!svc.require_session(req, res)) return;
               const bool include_read = req.get_param_value("include_read") == "true";
               size_t limit = 100;
               if (req.has_param("limit")) {
                 try {
                   limit = std::stoul(req.get_param_value("limit"));
                 } catch (const std::exception&) {
                   reply_json(res, 400, Json{{"success", false}, {"error", "invalid limit"}});
                   return;
                 }
               }
               Json list = Json::array();
               std::lock_guard lock(svc.mu);
               // Newest first, as a notification centre lists them.
               for (auto it = svc.state.notifications.rbegin();
                    it != svc.state.notifications.rend() && list.size() < limit; ++it) {
                 if (!include_read && it->is_read) continue;
                 list.push_back(to_json(*it));
               }
               reply_json(res, 200, Json{{"notifications", list}});
             });

  svc.handle("PATCH", "/api/notifications/read-all",
             [&svc](const httplib::Request& req, httplib::Response& res) {
               if (!svc.require_session(req, res)) return;
               std::lock_guard lock(svc.mu);
               for (auto& n : svc.state.notifications) n.is_read = true;
               reply_json(res, 200, Json{{"success", true}});
             });

  svc.handle("PATCH", R"(/api/notifications/([^/]+)/read)",
             [&svc](const httplib::Request& req, httplib::Response& res) {
               if (!svc.require_session(req, res)) return;
               const std::string id = req.matches[1];
               std::lock_guard lock(svc.mu);
               for (auto& n : svc.state.notifications) {
                 if (n.notification_id == id) {
                   n.is_read = true;
                   reply_json(res, 200, Json{{"success", true}});
                   return;
                 }
               }
               reply_json(res, 404, Json{{"success", false}, {"error", "notification not found"}});
             });

  svc.handle("DELETE", R"(/api/notifications/([^/]+))",
             [&svc](const httplib::Request& req, httplib::Response& res) {
               if (!svc.require_session(req, res)) return;
               const std::string id = req.matches[1];
               std::lock_guard lock(svc.mu);
               auto& list = svc.state.notifications;
               for (auto it = list.begin(); it != list.end(); ++it) {
                 if (it->notification_id == id) {
                   list.erase(it);
                   reply_json(res, 200, Json{{"success", true}});
                   return;
                 }
               }
               reply_json(res, 404, Json{{"success", false}, {"error", "notification not found"}});
             });
}

}  // namespace devservice
