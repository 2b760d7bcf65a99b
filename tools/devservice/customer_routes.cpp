// The customer binding of the demo account, and named replies for the device information page.
//
//   POST /admin/contract-status/preset {"preset": NAME}   (loopback only) NAME is one of
//     "default"       the demo binding
//     "two_bindings"  two bindings (the page shows only the first)
//     "partial"       city only (district null, street absent), no engineer
//     "bare"          every optional member absent
//     "empty"         no bindings
//     "unauthorized"  401 for the call until reset
// `POST /admin/contract-status` (admin_routes.cpp) still takes any whole reply.
#include "service.hpp"

namespace devservice {
namespace {

Json binding(int id, const char* company) {
  return Json{{"binding_id", id},
              {"address_id", "addr-" + std::to_string(id)},
              {"company_name", company},
              {"binding_status", "active"},
              {"contract_status", "active"}};
}

std::optional<Json> preset(const std::string& name, const Json& base) {
  Json reply = base;
  if (name == "default") return reply;
  if (name == "two_bindings") {
    Json second = binding(2, "第二客戶有限公司");
    second["city_name"] = "高雄市";
    second["responsible_engineer_name"] = "李工程師";
    reply["bindings"].push_back(second);
    return reply;
  }
  if (name == "partial") {
    Json b = binding(3, "城市客戶有限公司");
    b["city_name"] = "台中市";
    b["district_name"] = nullptr;
    b["responsible_engineer_name"] = nullptr;
    reply["bindings"] = Json::array({b});
    return reply;
  }
  if (name == "bare") {
    reply["bindings"] = Json::array({binding(4, "簡易客戶有限公司")});
    return reply;
  }
  if (name == "empty") {
    reply["has_active_contract"] = false;
    reply["bindings"] = Json::array();
    return reply;
  }
  return std::nullopt;
}

bool loopback(const std::string& addr) {
  return addr == "::1" || addr.rfind("127.", 0) == 0 || addr == "::ffff:127.0.0.1";
}

}  // namespace

void register_customer_routes(DevService& svc) {
  svc.handle("GET", "/api/customer/contract-status",
             [&svc](const httplib::Request& req, httplib::Response& res) {
               if (!svc.require_session(req, res)) return;
               std::lock_guard lock(svc.mu);
               reply_json(res, 200, svc.state.contract_status);
             });

  svc.server.Post(
      "/admin/contract-status/preset", [&svc](const httplib::Request& req, httplib::Response& res) {
        if (!loopback(req.remote_addr))
          return reply_json(res, 403, Json{{"error", "loopback only"}});
        auto body = parse_body(req, res);
        if (!body) return;
        std::string name = body->value("preset", "");
        std::lock_guard lock(svc.mu);
        if (name == "unauthorized") {
          svc.canned["GET /api/customer/contract-status"] =
              CannedReply{401, R"({"error":"unauthorized"})", "application/json", {}, false, -1};
          return reply_json(res, 200, Json{{"ok", true}});
        }
        auto reply = preset(name, default_state(svc.options).contract_status);
        if (!reply) return reply_json(res, 400, Json{{"error", "unknown preset: " + name}});
        svc.canned.erase("GET /api/customer/contract-status");
        svc.state.contract_status = std::move(*reply);
        reply_json(res, 200, Json{{"ok", true}});
      });
}

}  // namespace devservice
