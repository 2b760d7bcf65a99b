#include "tasks/push_listener.hpp"

#include <type_traits>

#include "push/notification_state.hpp"
#include "tasks/reconnect_watchdog.hpp"
#include "util/log.hpp"

namespace tasks {

namespace ns = push;

runtime::Task<void> dispatch_push_message(const push::MqttMessage& message,
                                          const TaskSeams& seams) {
  if (auto* n = std::get_if<push::NotificationPayload>(&message)) {
    seams.notify(n->title, n->message);
    seams.send_event(ns::NewNotification{n->title, n->message});
  } else if (auto* f = std::get_if<push::ForceLogoutPayload>(&message)) {
    // The user sees why before the session goes away.
    seams.notify("強制登出", f->reason);
    // Signs out locally even when the service is down.
    auto out = co_await seams.api().logout();
    if (!out) util::log::warn("forced sign-out: " + out.error().to_string());
    seams.send_event(ns::ForcedLogout{f->reason});
  } else if (std::holds_alternative<push::CollectHardwarePayload>(message)) {
    co_await spawn_detached(hardware_report_task(seams));
  } else if (std::holds_alternative<push::RequestHeartbeatPayload>(message)) {
    co_await spawn_detached(heartbeat_task(seams));
  } else if (std::holds_alternative<push::CollectSoftwarePayload>(message)) {
    co_await spawn_detached(software_report_task(seams));
  }
  // VersionUpdate, DeviceInfoRequest and Custom need nothing.
}

runtime::Task<void> run_push_listener(TaskSeams seams) {
  bool watchdog_started = false;
  for (;;) {
    co_await seams.sleep(seams.listener_poll);
    auto* client = seams.mqtt();
    if (!client || !client->connected()) continue;
    auto rx = client->take_message_receiver();
    if (!rx) continue;
    if (!watchdog_started) {
      watchdog_started = true;
      co_await spawn_detached(run_reconnect_watchdog(seams));
    }
    while (auto message = co_await rx->receive()) co_await dispatch_push_message(*message, seams);
    // The channel closed: its connection ended and a reconnect replaced it.
  }
}

bool start_push_listener_once(runtime::Scope& scope, TaskSeams seams) {
  if (ns::MQTT_LISTENER_STARTED.load()) return false;
  ns::MQTT_LISTENER_STARTED.store(true);
  scope.spawn(run_push_listener(std::move(seams)));
  return true;
}

}  // namespace tasks
