#pragma once
// Wiring between the service client and the push connection: the api module cannot see the MQTT
// client (it is built below it), so this module hands it hooks at start-up.
#include "api/client.hpp"
#include "runtime/runtime.hpp"

namespace mqtt {

// The reconnect entry: verifies the session and, with stored broker credentials, connects the
// process-wide MQTT client (replacing any connection). The outcome is dropped.
runtime::Task<void> try_reconnect(api::ApiClient& client);

// Installs the push hooks (created / disconnect / reconnect) and the reporting hooks (processor
// identifier from the inventory) into the api module. Call once from main; later calls do
// nothing.
void install_api_hooks();

}  // namespace mqtt
