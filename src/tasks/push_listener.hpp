#pragma once
// The one consumer of push messages: shows notifications, carries out forced sign-outs and
// starts the reports the service asks for. Starts the reconnect watchdog with its first
// receiver.
#include "push/message.hpp"
#include "runtime/scope.hpp"
#include "tasks/commands.hpp"

namespace tasks {

// Runs for ever on the app runtime.
runtime::Task<void> run_push_listener(TaskSeams seams);

// Acts on one message; returns once the notification, sign-out or task start is done.
runtime::Task<void> dispatch_push_message(const push::MqttMessage& message, const TaskSeams& seams);

// Starts the listener in `scope` unless one was started before in this process
// (MQTT_LISTENER_STARTED). True when this call started it.
bool start_push_listener_once(runtime::Scope& scope, TaskSeams seams = default_task_seams());

}  // namespace tasks
