#include "tasks/event_reconnect.hpp"

#include <utility>

#include "runtime/spawn.hpp"
#include "util/log.hpp"

namespace tasks {

bool needs_reconnect(const push::Health& health, bool woke) {
  if (health.connecting) return false;
  if (!health.connected) return true;
  if (woke) return true;
  return !health.since_inbound || *health.since_inbound > STALE_AFTER;
}

std::shared_ptr<EventReconnect> EventReconnect::create(runtime::asio::any_io_executor executor,
                                                       const services::Services& services,
                                                       std::chrono::milliseconds quiet) {
  return std::shared_ptr<EventReconnect>(new EventReconnect(std::move(executor), services, quiet));
}

EventReconnect::EventReconnect(runtime::asio::any_io_executor executor,
                               const services::Services& services, std::chrono::milliseconds quiet)
    : executor_(std::move(executor)), services_(services), quiet_(quiet) {}

void EventReconnect::notify(SystemEvent event) {
  runtime::asio::post(executor_, [self = shared_from_this(), event] { self->on_event(event); });
}

void EventReconnect::on_event(SystemEvent event) {
  util::log::debug(event == SystemEvent::WokeFromSleep ? "system event: woke from sleep"
                                                       : "system event: network changed");
  pending_ = true;
  if (event == SystemEvent::WokeFromSleep) woke_ = true;
  if (running_) return;
  running_ = true;
  runtime::spawn(executor_, run_checks(), "push check after a system event",
                 [self = shared_from_this()](std::exception_ptr e) {
                   if (e) self->running_ = false;  // a normal end has cleared the flag itself
                 });
}

runtime::Task<void> EventReconnect::run_checks() {
  // Keeps this object alive for the whole run.
  auto self = shared_from_this();
  while (pending_) {
    co_await services_.sleep(quiet_);  // later events of the burst join this check
    pending_ = false;
    auto health = services_.push_health();
    if (!health) continue;
    // Another caller's attempt is under way: look again once the quiet time has passed, so the
    // event is not lost if that attempt fails (it ends within the connect deadline).
    if (health->connecting) {
      pending_ = true;
      continue;
    }
    if (!needs_reconnect(*health, woke_)) continue;
    ++reconnects_;
    util::log::info("push connection down or stale after a system event: reconnecting");
    co_await services_.reconnect_push();
    // A wake counts until a reconnect has brought a new connection up: the network often comes
    // back only seconds after the computer does, and a failed attempt may leave the old one.
    auto after = services_.push_health();
    if (after && after->connected && after->connection != health->connection) woke_ = false;
  }
  running_ = false;
}

}  // namespace tasks
