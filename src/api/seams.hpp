#pragma once
// What the service calls need from modules that are built on top of the api module: the
// computer's identity (inventory) and the push connection (MQTT). Those modules install their
// hooks once at start-up; until they do, the defaults below apply, so the api module links and
// runs on its own (and tests install fakes).
//
//   api::install_identity_collector(...)   inventory module
//   api::install_mqtt_hooks(...)           push module
//
// Each install_* succeeds once per process and returns false when the hook was already set, so a
// wiring mistake shows up instead of silently replacing a hook.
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
bool install_identity_collector(std::function<DeviceIdentity()> collect);
bool install_mqtt_hooks(std::function<bool()> created,
                        std::function<runtime::Task<void>()> disconnect,
                        std::function<runtime::Task<void>(ApiClient&)> reconnect);

// The process-wide hooks as they stand now, with defaults filled in for those not installed.
ClientSeams installed_seams();
// The defaults, for tests that replace only some hooks.
ClientSeams default_seams();

}  // namespace api
