#pragma once
// The one consumer of push messages: shows notifications, carries out forced sign-outs and
// starts the reports the service asks for. Starts the reconnect watchdog with its first
// receiver.
//
// Floods: per command kind at most one task runs and one more is pending, however many commands
// arrive (a burst of a thousand CollectHardware yields two reports). A failing dispatch is logged
// and the listener goes on with the next message; a listener that ends anyway is started again.
#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <variant>

#include "push/message.hpp"
#include "runtime/scope.hpp"
#include "tasks/commands.hpp"

namespace tasks {

// One command kind's run state. App runtime only.
struct CommandGate {
  bool running = false;
  bool pending = false;
};

// One gate per kind of push message (by its index in `push::MqttMessage`); only the gated kinds
// use theirs.
class CommandGates {
 public:
  CommandGates();
  const std::shared_ptr<CommandGate>& of(size_t kind) const { return gates_.at(kind); }

 private:
  std::array<std::shared_ptr<CommandGate>, std::variant_size_v<push::MqttMessage>> gates_;
};

// Runs `make()`'s task now unless one of this gate is running; then it runs once more after it
// (however many were asked for meanwhile). Returns at once.
runtime::Task<void> run_gated(std::shared_ptr<CommandGate> gate,
                              std::function<runtime::Task<void>()> make);

// How often the listener looks for a connected push client, and the watchdog's round.
struct ListenerTimes {
  std::chrono::milliseconds poll{2000};
  std::chrono::milliseconds watchdog_interval{60000};
};

// Runs until its task is cancelled, on the app runtime; restarts the listening loop whenever it
// ends by a failure.
runtime::Task<void> run_push_listener(const services::Services& services, ListenerTimes times = {});

// Acts on one message; returns once the notification, sign-out or task start is done.
runtime::Task<void> dispatch_push_message(const push::MqttMessage& message,
                                          const services::Services& services, CommandGates& gates);

// Starts the listener in `scope` unless one was started before in this process
// (`started`, the services' flag). True when this call started it.
bool start_push_listener_once(runtime::Scope& scope, std::atomic<bool>& started,
                              const services::Services& services, ListenerTimes times = {});

}  // namespace tasks
