// The notification list of the simulated service, and its steering for tests: a failing or slow
// list, failing mark-read, mark-all and delete, and a list replaced as a whole.
#include <chrono>
#include <memory>
#include <thread>

#include "service.hpp"

namespace devservice {
namespace {

// Serves a notification list that is stored oldest first and answered newest first, with requests
// to mark entries read or delete them. Each client request passes the session check, then any
// steered delay or failure, and only then touches the list under `svc.mu`. The steering lives in
// one shared object with its own mutex, changed by an admin request and cleared by the reset hook.
// Another admin request replaces the list itself, converting JSON in the opposite direction to the
// list reply.
Json to_json(const Notification& n) {
  return Json{{"notification_id", n.notification_id},
              {"title", n.title},
              {"content", n.content},
              {"notification_type", n.notification_type},
              {"created_at", n.created_at},
              {"is_read", n.is_read}};
}

// What the tests asked the notification endpoints to do instead of answering normally.
struct Steering {
  // Separate from the service mutex, so steering can be read or changed without blocking handlers
  // that work on the list.
  std::mutex mu;
  int list_status = 0;       // answer the list with this status (0: normally)
  int list_delay_ms = 0;     // wait this long before answering the list...
  int list_delay_times = 0;  // ...for this many list requests (-1: every one)
  int mark_read_status = 0;  // answer mark-read with this status (0: normally)
  int mark_all_status = 0;
  int delete_status = 0;

  // A list request already waiting is not cut short, as it took its own copy of the delay; a
  // failure status is read after the wait, so that request does see the reset.
  void reset() {
    std::lock_guard lock(mu);
    list_status = list_delay_ms = list_delay_times = 0;
    mark_read_status = mark_all_status = delete_status = 0;
  }
  // The delay for the list request now arriving, counting it.
  int take_list_delay() {
    // Reading and counting down under one lock keeps two simultaneous requests from both taking
    // the last delay. With 500 ms and a count of 2, two calls return 500 and the third returns 0;
    // a count of -1 is never decremented, so it does not run out.
    std::lock_guard lock(mu);
    if (list_delay_times == 0) return 0;
    if (list_delay_times > 0) --list_delay_times;
    return list_delay_ms;
  }
  // Taking a pointer to member lets one locked read serve all the status fields.
  int status(int Steering::*member) {
    std::lock_guard lock(mu);
    return this->*member;
  }
};

// True means the reply has been written and the caller must return at once. The status is copied
// once, so the value tested is also the value sent.
bool steered_failure(Steering& steer, int Steering::*member, httplib::Response& res) {
  const int status = steer.status(member);
  if (status == 0) return false;
  reply_json(res, status, Json{{"success", false}, {"error", "steered failure"}});
  return true;
}

// Admin handlers answer loopback peers only; a bad body is a 400.
Notification from_json(const nlohmann::json& j) {
  Notification n;
  // The id is the one required member: `at` throws when it is missing, while the others fall back
  // to defaults. A member that is present with the wrong type, such as a null title, throws too.
  n.notification_id = j.at("notification_id").get<std::string>();
  n.title = j.value("title", std::string());
  n.content = j.value("content", std::string());
  n.notification_type = j.value("notification_type", std::string("info"));
  n.created_at = j.value("created_at", now_rfc3339());
  n.is_read = j.value("is_read", false);
  return n;
}

}  // namespace

// The order matters, since the list handler walks from the back. With these entries a plain
// request returns n-4 then n-3, and `include_read=true` adds n-2 and n-1. The creation times
// deliberately stay plain strings in several forms: UTC, an offset, and one without a zone.
std::vector<Notification> demo_notifications() {
  return {
      {"n-1", "歡迎使用", "這是一則示範通知。", "info", "2026-01-01T09:00:00Z", true},
      {"n-2", "系統維護公告",
       "本週六 22:00 至 24:00 進行系統維護。\n維護期間服務將暫停，敬請見諒。", "announcement",
       "2026-01-05T10:30:00Z", true},
      {"n-3", "客戶端設定已更新", "硬體資訊收集排程已調整為每 7 天一次。", "system",
       "2026-01-09 08:00", false},
      {"n-4", "磁碟健康警告", "偵測到磁碟 SMART 狀態異常，請儘快備份重要資料。", "alert",
       "2026-01-12T14:05:00+08:00", false},
  };
}

void register_notification_routes(DevService& svc) {
  // Shared ownership keeps the steering alive in the handlers and the reset hook after this
  // function returns.
  auto steer = std::make_shared<Steering>();
  svc.on_reset.push_back([steer] { steer->reset(); });

  svc.handle("GET", "/api/notifications",
             [&svc, steer](const httplib::Request& req, httplib::Response& res) {
               if (!svc.require_session(req, res)) return;
               // The wait comes after the session check, so a refused request uses up no delay,
               // and before the status check, so a slow failure can be steered. It also precedes
               // locking `svc.mu`; sleeping with that held would stall the other endpoints.
               if (int delay = steer->take_list_delay(); delay > 0)
                 std::this_thread::sleep_for(std::chrono::milliseconds(delay));
               if (steered_failure(*steer, &Steering::list_status, res)) return;
               const bool include_read = req.get_param_value("include_read") == "true";
               size_t limit = 100;
               if (req.has_param("limit")) {
                 try {
                   // Text that does not start with a number, an empty value or one out of range
                   // throws and becomes a 400. A limit of 0 is accepted and gives an empty list.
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
                 // Skipped entries do not count towards the limit: with limit 1 and a read newest
                 // entry, the newest unread one is still returned.
                 if (!include_read && it->is_read) continue;
                 list.push_back(to_json(*it));
               }
               reply_json(res, 200, Json{{"notifications", list}});
             });

  svc.handle("PATCH", "/api/notifications/read-all",
             [&svc, steer](const httplib::Request& req, httplib::Response& res) {
               if (!svc.require_session(req, res)) return;
               if (steered_failure(*steer, &Steering::mark_all_status, res)) return;
               std::lock_guard lock(svc.mu);
               // Succeeds on an empty list or one already read, so repeating the request is
               // harmless.
               for (auto& n : svc.state.notifications) n.is_read = true;
               reply_json(res, 200, Json{{"success", true}});
             });

  // The id is one path segment that must be followed by `/read`, so `read-all` cannot match here
  // as an id.
  svc.handle("PATCH", R"(/api/notifications/([^/]+)/read)",
             [&svc, steer](const httplib::Request& req, httplib::Response& res) {
               if (!svc.require_session(req, res)) return;
               if (steered_failure(*steer, &Steering::mark_read_status, res)) return;
               const std::string id = req.matches[1];
               std::lock_guard lock(svc.mu);
               for (auto& n : svc.state.notifications) {
                 // Marking an entry that is already read answers 200 as well; 404 is kept for an
                 // unknown id.
                 if (n.notification_id == id) {
                   n.is_read = true;
                   reply_json(res, 200, Json{{"success", true}});
                   return;
                 }
               }
               reply_json(res, 404, Json{{"success", false}, {"error", "notification not found"}});
             });

  svc.handle("DELETE", R"(/api/notifications/([^/]+))",
             [&svc, steer](const httplib::Request& req, httplib::Response& res) {
               if (!svc.require_session(req, res)) return;
               if (steered_failure(*steer, &Steering::delete_status, res)) return;
               const std::string id = req.matches[1];
               std::lock_guard lock(svc.mu);
               auto& list = svc.state.notifications;
               for (auto it = list.begin(); it != list.end(); ++it) {
                 if (it->notification_id == id) {
                   // Erasing invalidates the iterator, so the handler must leave the loop here.
                   // Deleting the same id again then gives 404.
                   list.erase(it);
                   reply_json(res, 200, Json{{"success", true}});
                   return;
                 }
               }
               reply_json(res, 404, Json{{"success", false}, {"error", "notification not found"}});
             });

  // {"list_status", "list_delay_ms", "list_delay_times", "mark_read_status", "mark_all_status",
  //  "delete_status"}: members left out keep their value; statuses 0 and delays 0 mean normal.
  svc.server.Post("/admin/notifications/steer",
                  admin([steer](const httplib::Request& req, httplib::Response& res) {
                    // An empty body counts as `{}` and leaves the steering unchanged.
                    auto b = nlohmann::json::parse(req.body.empty() ? "{}" : req.body);
                    std::lock_guard lock(steer->mu);
                    steer->list_status = b.value("list_status", steer->list_status);
                    steer->list_delay_ms = b.value("list_delay_ms", steer->list_delay_ms);
                    // A delay sent without a count applies to one request: `{"list_delay_ms":
                    // 2000}` slows only the next list. If neither is sent, the remaining count is
                    // kept.
                    steer->list_delay_times =
                        b.value("list_delay_times",
                                b.contains("list_delay_ms") ? 1 : steer->list_delay_times);
                    steer->mark_read_status = b.value("mark_read_status", steer->mark_read_status);
                    steer->mark_all_status = b.value("mark_all_status", steer->mark_all_status);
                    steer->delete_status = b.value("delete_status", steer->delete_status);
                    reply_json(res, 200, Json{{"ok", true}});
                  }));

  // {"notifications": [{"notification_id", "title", "content", "notification_type",
  //  "created_at", "is_read"}...]} (oldest first) replaces the whole list.
  svc.server.Put("/admin/notifications",
                 admin([&svc](const httplib::Request& req, httplib::Response& res) {
                   auto b = nlohmann::json::parse(req.body);
                   // Built completely before the lock is taken, so a bad entry throws while the
                   // current list is still untouched. An empty array clears the list.
                   std::vector<Notification> list;
                   for (const auto& j : b.at("notifications")) list.push_back(from_json(j));
                   std::lock_guard lock(svc.mu);
                   svc.state.notifications = std::move(list);
                   reply_json(res, 200, Json{{"ok", true}});
                 }));
}

}  // namespace devservice
