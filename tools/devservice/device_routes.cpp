// Device reports and the collection schedule of the simulated service.
#include "service.hpp"

namespace devservice {
namespace {

// Checks that each named member is present with the given kind; answers 400 naming the first
// one that is not.
bool has_members(const nlohmann::json& body, httplib::Response& res,
                 std::initializer_list<std::pair<const char*, nlohmann::json::value_t>> members) {
  // Valid JSON such as `[1]` gets its own message here instead of being reported as lacking the
  // first member.
  if (!body.is_object()) {
    reply_json(res, 400, Json{{"success", false}, {"error", "expected a JSON object"}});
    return false;
  }
  for (const auto& [name, kind] : members) {
    auto it = body.find(name);
    bool ok = it != body.end();
    if (ok) {
      // The two number kinds are matched loosely because the parser stores 8 as unsigned, which an
      // exact type comparison would reject. `number_float` therefore takes 16 as well as 15.9,
      // while `number_integer` takes 8 or -8 but not 8.0. Other kinds must match exactly, so a
      // member that is present but null fails.
      if (kind == nlohmann::json::value_t::number_float)
        ok = it->is_number();
      else if (kind == nlohmann::json::value_t::number_integer)
        ok = it->is_number_integer();
      else
        ok = it->type() == kind;
    }
    // Stops at the first bad member, so a single reply is written; callers must return without
    // answering again.
    if (!ok) {
      reply_json(
          res, 400,
          Json{{"success", false}, {"error", std::string("missing or invalid `") + name + "`"}});
      return false;
    }
  }
  return true;
}

using K = nlohmann::json::value_t;

}  // namespace

// The four report handlers follow one order: session, parse, member check, then append under the
// lock. A failed step ends the handler with nothing stored. The body is kept whole, so members
// that are not checked, and the contents of nested arrays and objects, are stored as the client
// sent them.
void register_device_routes(DevService& svc) {
  svc.handle(
      "POST", "/api/device/heartbeat", [&svc](const httplib::Request& req, httplib::Response& res) {
        if (!svc.require_session(req, res)) return;
        auto body = parse_body(req, res);
        // The left side guards the dereference: `*body` is read only once parsing has produced a
        // value.
        if (!body || !has_members(*body, res, {{"cpu_id", K::string}, {"device_id", K::string}}))
          return;
        {
          std::lock_guard lock(svc.mu);
          // Reports are appended in the order in which handlers get the lock, and a repeated
          // heartbeat adds another entry instead of replacing the last.
          svc.state.heartbeats.push_back(*body);
        }
        // The interval is a constant, independent of the stored collection schedule.
        reply_json(res, 200, Json{{"success", true}, {"next_interval_sec", 300}});
      });

  svc.handle("POST", "/api/device/hardware-report",
             [&svc](const httplib::Request& req, httplib::Response& res) {
               if (!svc.require_session(req, res)) return;
               auto body = parse_body(req, res);
               // `memory_total_gb` may be whole or fractional, but `cpu_cores` must be a JSON
               // integer. An empty `disks` or `network_interfaces` array passes, since only the
               // kind is checked.
               if (!body || !has_members(*body, res,
                                         {{"cpu_id", K::string},
                                          {"cpu_model", K::string},
                                          {"cpu_cores", K::number_integer},
                                          {"disks", K::array},
                                          {"network_interfaces", K::array},
                                          {"hostname", K::string},
                                          {"memory_total_gb", K::number_float},
                                          {"os_name", K::string},
                                          {"os_version", K::string}}))
                 return;
               {
                 std::lock_guard lock(svc.mu);
                 svc.state.hardware_reports.push_back(*body);
               }
               reply_json(res, 200, Json{{"success", true}});
             });

  svc.handle("POST", "/api/device/disk-alert",
             [&svc](const httplib::Request& req, httplib::Response& res) {
               if (!svc.require_session(req, res)) return;
               auto body = parse_body(req, res);
               // `smart_details` must be an object; `{}` passes, while null or an array is refused
               // with 400.
               if (!body || !has_members(*body, res,
                                         {{"cpu_id", K::string},
                                          {"disk_name", K::string},
                                          {"smart_status", K::string},
                                          {"smart_details", K::object}}))
                 return;
               {
                 std::lock_guard lock(svc.mu);
                 svc.state.disk_alerts.push_back(*body);
               }
               reply_json(res, 200, Json{{"success", true}});
             });

  svc.handle("POST", "/api/device/software-list",
             [&svc](const httplib::Request& req, httplib::Response& res) {
               if (!svc.require_session(req, res)) return;
               auto body = parse_body(req, res);
               // `total_count` is checked for its kind only and is stored beside the array as
               // reported.
               if (!body || !has_members(*body, res,
                                         {{"cpu_id", K::string},
                                          {"software", K::array},
                                          {"total_count", K::number_integer}}))
                 return;
               {
                 std::lock_guard lock(svc.mu);
                 svc.state.software_lists.push_back(*body);
               }
               reply_json(res, 200, Json{{"success", true}});
             });

  svc.handle(
      "GET", "/api/collection-config", [&svc](const httplib::Request& req, httplib::Response& res) {
        if (!svc.require_session(req, res)) return;
        // Held until the reply is built, because the schedule is read straight from the shared
        // state.
        std::lock_guard lock(svc.mu);
        reply_json(res, 200, Json{{"success", true}, {"config", svc.state.collection_config}});
      });
}

}  // namespace devservice
