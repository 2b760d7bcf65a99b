// The customer binding of the demo account.
#include "service.hpp"

namespace devservice {

void register_customer_routes(DevService& svc) {
  svc.handle("GET", "/api/customer/contract-status",
             [&svc](const httplib::Request& req, httplib::Response& res) {
               if (!svc.require_session(req, res)) return;
               std::lock_guard lock(svc.mu);
               reply_json(res, 200, svc.state.contract_status);
             });
}

}  // namespace devservice
