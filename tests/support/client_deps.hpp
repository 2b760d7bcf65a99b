#pragma once
// What a test's service client is given when the test does not care about the computer or the
// push connection: an unknown device whose processor id is `cpu_id`, and no push client.
#include <string>

#include "api/client_deps.hpp"

namespace test_support {

api::ClientDeps offline_client_deps(std::string cpu_id = "Unknown");

}  // namespace test_support
