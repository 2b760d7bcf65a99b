#include "tasks/push_listener.hpp"

#include <array>
#include <exception>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>

#include "push/notification_state.hpp"
#include "runtime/spawn.hpp"
#include "tasks/reconnect_watchdog.hpp"
#include "util/log.hpp"

namespace tasks {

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

runtime::Task<void> show_notification(const push::NotificationPayload& n,
                                      const services::Services& services) {
  services.notify(n.title, n.message);
  push::send_event(*services.events, push::NewNotification{n.title, n.message});
  co_return;
}

runtime::Task<void> force_logout(const push::ForceLogoutPayload& f,
                                 const services::Services& services) {
  // The user sees why before the session goes away.
  services.notify("強制登出", f.reason);
  // Signs out locally even when the service is down.
  auto out = co_await services.client().logout();
  if (!out) util::log::warn("forced sign-out: " + out.error().to_string());
  push::send_event(*services.events, push::ForcedLogout{f.reason});
}

// Done before the next message is taken.
template <class P>
struct Act {
  using Payload = P;
  runtime::Task<void> (*run)(const P&, const services::Services&);
};
// Started under the kind's gate: one task running, at most one more pending.
template <class P>
struct Gated {
  using Payload = P;
  runtime::Task<void> (*task)(const services::Services&);
};
// Read, and nothing done with it.
template <class P>
struct Ignore {
  using Payload = P;
};

// What is done with each kind of push message: one row per alternative of push::MqttMessage, in
// its order.
constexpr std::tuple COMMANDS{
    Act<push::NotificationPayload>{show_notification},
    Ignore<push::VersionUpdatePayload>{},
    Ignore<push::DeviceInfoRequestPayload>{},
    Act<push::ForceLogoutPayload>{force_logout},
    Gated<push::CollectHardwarePayload>{hardware_report_task},
    Gated<push::RequestHeartbeatPayload>{heartbeat_task},
    Gated<push::CollectSoftwarePayload>{software_report_task},
    Ignore<push::CustomPayload>{},
};

using Commands = std::remove_const_t<decltype(COMMANDS)>;

template <size_t... I>
constexpr bool rows_follow_the_kinds(std::index_sequence<I...>) {
  return (std::is_same_v<typename std::tuple_element_t<I, Commands>::Payload,
                         std::variant_alternative_t<I, push::MqttMessage>> &&
          ...);
}
static_assert(std::tuple_size_v<Commands> == std::variant_size_v<push::MqttMessage>,
              "one row per kind of push message");
static_assert(rows_follow_the_kinds(std::make_index_sequence<std::tuple_size_v<Commands>>{}),
              "the rows follow the order of push::MqttMessage");

runtime::Task<void> nothing() {
  co_return;
}

template <size_t I>
runtime::Task<void> handle(const push::MqttMessage& message, const services::Services& services,
                           CommandGates& gates) {
  const auto& row = std::get<I>(COMMANDS);
  using Row = std::remove_cvref_t<decltype(row)>;
  using P = typename Row::Payload;
  if constexpr (std::is_same_v<Row, Act<P>>) {
    return row.run(std::get<I>(message), services);
  } else if constexpr (std::is_same_v<Row, Gated<P>>) {
    // The record outlives the listener and every task it starts: a pointer, not a copy.
    return run_gated(gates.of(I), [s = &services, task = row.task] { return task(*s); });
  } else {
    static_assert(std::is_same_v<Row, Ignore<P>>);
    return nothing();
  }
}

using Handler = runtime::Task<void> (*)(const push::MqttMessage&, const services::Services&,
                                        CommandGates&);

template <size_t... I>
constexpr std::array<Handler, sizeof...(I)> make_handlers(std::index_sequence<I...>) {
  return {&handle<I>...};
}

constexpr auto HANDLERS =
    make_handlers(std::make_index_sequence<std::variant_size_v<push::MqttMessage>>{});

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

CommandGates::CommandGates() {
  for (auto& gate : gates_) gate = std::make_shared<CommandGate>();
}

runtime::Task<void> dispatch_push_message(const push::MqttMessage& message,
                                          const services::Services& services, CommandGates& gates) {
  co_await HANDLERS[message.index()](message, services, gates);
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
