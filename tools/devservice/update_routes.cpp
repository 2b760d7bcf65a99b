// PLACEHOLDER owned by the self-update work: replace this file with the version record
// (GET /api/client/version) and the package download. Register routes with svc.handle(...) so
// requests are recorded and canned replies apply; svc.base_url gives the address for the
// package URL.
#include "service.hpp"

namespace devservice {

void register_update_routes(DevService& /*svc*/) {}

}  // namespace devservice
