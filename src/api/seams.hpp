#pragma once
// What the service calls need from the rest of the client: the computer's identity (inventory)
// and the push connection, which is built above this module. Whoever builds an ApiClient hands
// them in through its options (`services::make_services` for the process-wide one); members left
// empty take the defaults below, so the api module runs on its own (and tests pass fakes).
#include <functional>
#include <string>

#include "runtime/runtime.hpp"

namespace api {

class ApiClient;

// What sign-in tells the service about this computer.
struct DeviceIdentity {
  std::string motherboard_id;  // SystemInfo::get_motherboard_id; "Unknown" or blank when unknown
  std::string cpu_id;          // SystemInfo::get_cpu_id
  std::string hostname;
  std::string os_text;  // the inventory's operating-system text
};

struct ClientSeams {
  // Runs on the blocking pool (it starts tool processes). A thrown exception is a worker failure
  // and fails the sign-in. Default: everything "Unknown", so the stored device id is used.
  std::function<DeviceIdentity()> collect_identity;
  // Whether the process-wide MQTT client has been created. Default: false.
  std::function<bool()> mqtt_created;
  // Disconnects the process-wide MQTT client; awaited. Default: nothing to do.
  std::function<runtime::Task<void>()> mqtt_disconnect;
  // (Re)establishes the push connection for this client: ApiClient::try_reconnect_mqtt. Sign-in
  // runs it on a thread of its own, 2 seconds after a sign-in that handed out MQTT credentials.
  // Default: nothing to do.
  std::function<runtime::Task<void>(ApiClient&)> reconnect_mqtt;
};

// Each hook is copied into the caller's coroutine frame before it is awaited, so a coroutine
// lambda's captures live for the whole call.
// The defaults: an unknown identity (so the stored device id is used) and no push client.
ClientSeams default_seams();

}  // namespace api
