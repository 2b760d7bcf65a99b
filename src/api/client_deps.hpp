#pragma once
// What the service client is given from the rest of the client: the computer's identity (the
// inventory) and the push connection, both built above this module. Whoever builds an ApiClient
// fills every member (`main` through the wiring, tests with their own); nothing here has a
// default.
#include <functional>
#include <string>

#include "runtime/runtime.hpp"

namespace api {

class ApiClient;

// What sign-in tells the service about this computer.
struct DeviceIdentity {
  std::string motherboard_id;  // the board's (or device's) id; "Unknown" or blank when unknown
  std::string cpu_id;          // the id every report carries
  std::string hostname;
  std::string os_text;  // the inventory's operating-system text
};

// Each hook is copied into the caller's coroutine frame before it is awaited, so a coroutine
// lambda's captures live for the whole call.
struct ClientDeps {
  // Runs on the blocking pool (it may start tool processes). A thrown exception is a worker
  // failure and fails the sign-in.
  std::function<DeviceIdentity()> collect_identity;
  // The processor identifier of a fresh, full collection (the heartbeat's). Blocking; a thrown
  // exception is a worker failure.
  std::function<std::string()> collect_cpu_id;
  // The processor identifier alone (the software upload's). Blocking; never fails.
  std::function<std::string()> cpu_id;
  // Whether the push client has been created.
  std::function<bool()> mqtt_created;
  // Disconnects the push client; awaited.
  std::function<runtime::Task<void>()> mqtt_disconnect;
  // (Re)establishes the push connection for this client (the wiring's `reconnect_push`). Sign-in
  // runs it on a thread of its own, 2 seconds after a sign-in that handed out MQTT credentials.
  std::function<runtime::Task<void>(ApiClient&)> reconnect_mqtt;
};

}  // namespace api
