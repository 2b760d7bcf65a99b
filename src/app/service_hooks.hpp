#pragma once

namespace app {

// Connects the service client to the modules built on top of it: the inventory that sign-in
// reports and the push connection it starts and stops. Call once at start-up, before the first
// service call.
void install_service_hooks();

}  // namespace app
