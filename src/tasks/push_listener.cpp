#include "tasks/push_listener.hpp"

#include <exception>
#include <type_traits>

#include "push/notification_state.hpp"
#include "runtime/spawn.hpp"
#include "tasks/reconnect_watchdog.hpp"
#include "util/log.hpp"

namespace tasks {

namespace ns = push;

namespace {

runtime::Task<void> gated_loop(std::shared_ptr<CommandGate> gate,
                               std::function<runtime::Task<void>()> make) {
  do {
    gate->pending = false;
    std::exception_ptr failed;
    try {
      co_await make();
    } catch (...) {
      failed = std::current_exception();
    }
    if (failed && runtime::is_cancellation(failed)) {
      gate->running = false;
      std::rethrow_exception(failed);
    }
    if (failed) util::log::warn("push command task failed: " + util::log::exception_text(failed));
  } while (gate->pending);
  gate->running = false;
}

// The listening loop proper; ends only by an exception (or cancellation).
runtime::Task<void> listen(const services::Services& services, ListenerTimes times,
                           bool& watchdog_started) {
  CommandGates gates;
  for (;;) {
    co_await services.sleep(times.poll);
    auto* client = services.mqtt->get();
    if (!client || !client->connected()) continue;
    auto rx = client->take_message_receiver();
    if (!rx) continue;
    if (!watchdog_started) {
      watchdog_started = true;
      co_await runtime::spawn_here(run_reconnect_watchdog(services, times.watchdog_interval),
                                   "reconnect watchdog");
    }
    while (auto message = co_await rx->receive()) {
      std::exception_ptr failed;
      try {
        co_await dispatch_push_message(*message, services, gates);
      } catch (...) {
        failed = std::current_exception();
      }
      if (failed && runtime::is_cancellation(failed)) std::rethrow_exception(failed);
      // One message that cannot be handled never stops the ones after it.
      if (failed)
        util::log::error("push message handling failed: " + util::log::exception_text(failed));
    }
    // The channel closed: its connection ended and a reconnect replaced it.
  }
}

}  // namespace

runtime::Task<void> run_gated(std::shared_ptr<CommandGate> gate,
                              std::function<runtime::Task<void>()> make) {
  if (gate->running) {
    gate->pending = true;
    co_return;
  }
  gate->running = true;
  co_await runtime::spawn_here(gated_loop(std::move(gate), std::move(make)), "push command");
}

runtime::Task<void> dispatch_push_message(const push::MqttMessage& message,
                                          const services::Services& services, CommandGates& gates) {
  if (auto* n = std::get_if<push::NotificationPayload>(&message)) {
    services.notify(n->title, n->message);
    push::send_event(*services.events, ns::NewNotification{n->title, n->message});
  } else if (auto* f = std::get_if<push::ForceLogoutPayload>(&message)) {
    // The user sees why before the session goes away.
    services.notify("強制登出", f->reason);
    // Signs out locally even when the service is down.
    auto out = co_await services.client().logout();
    if (!out) util::log::warn("forced sign-out: " + out.error().to_string());
    push::send_event(*services.events, ns::ForcedLogout{f->reason});
  } else if (std::holds_alternative<push::CollectHardwarePayload>(message)) {
    co_await run_gated(gates.hardware, [s = &services] { return hardware_report_task(*s); });
  } else if (std::holds_alternative<push::RequestHeartbeatPayload>(message)) {
    co_await run_gated(gates.heartbeat, [s = &services] { return heartbeat_task(*s); });
  } else if (std::holds_alternative<push::CollectSoftwarePayload>(message)) {
    co_await run_gated(gates.software, [s = &services] { return software_report_task(*s); });
  }
  // VersionUpdate, DeviceInfoRequest and Custom need nothing.
}

runtime::Task<void> run_push_listener(const services::Services& services, ListenerTimes times) {
  bool watchdog_started = false;
  for (;;) {
    std::exception_ptr failed;
    try {
      co_await listen(services, times, watchdog_started);
    } catch (...) {
      failed = std::current_exception();
    }
    if (!failed) co_return;
    // Cancellation ends the listener for good; any other failure starts it again.
    if (runtime::is_cancellation(failed)) std::rethrow_exception(failed);
    util::log::error("push listener failed, starting it again: " +
                     util::log::exception_text(failed));
    co_await services.sleep(std::chrono::seconds(1));
  }
}

bool start_push_listener_once(runtime::Scope& scope, std::atomic<bool>& started,
                              const services::Services& services, ListenerTimes times) {
  if (started.exchange(true)) return false;
  scope.spawn(run_push_listener(services, times));
  return true;
}

}  // namespace tasks
