#pragma once
// Brings the push connection back as soon as the network returns or the computer wakes, instead
// of leaving it to the watchdog's next round a minute later. The platform reports the events from
// any thread; a short quiet time gathers a burst (an interface coming up raises several) into one
// check, and the check reconnects, through the watchdog's path, only a connection that is down
// or stale. The watchdog stays as the fallback.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "runtime/runtime.hpp"
#include "services/services.hpp"

namespace tasks {

enum class SystemEvent { NetworkChanged, WokeFromSleep };

// What a check sees of the push connection.
struct PushHealth {
  bool connected = false;
  // A connection attempt is under way (it is left to finish).
  bool connecting = false;
  // Time since the broker last sent anything; none when nothing has arrived on this connection.
  std::optional<std::chrono::steady_clock::duration> since_inbound;
  // Names the connection (a reconnect that got through has a new one).
  uint64_t connection = 0;
};

// A quiet connection still hears the broker's keep-alive answer every 30 s; one that has heard
// nothing for longer has lost its way (a route gone, an address changed).
inline constexpr auto STALE_AFTER = std::chrono::seconds(35);

// Whether a check must reconnect. `woke`: the computer has slept since the last successful
// reconnect. The monotonic clock stands still during sleep, so how long the connection was
// quiet cannot be told after a wake: a connection from before the sleep always counts as stale.
bool needs_reconnect(const PushHealth& health, bool woke);

struct EventReconnectDeps {
  // The push connection now; none while no push client exists (nothing was ever started, so
  // there is nothing to bring back).
  std::function<std::optional<PushHealth>()> health;
  // The watchdog's reconnect path (verifies the session, then connects).
  std::function<runtime::Task<void>()> reconnect;
  std::function<runtime::Task<void>(std::chrono::steady_clock::duration)> sleep;
  std::chrono::milliseconds quiet{300};
};

// Built from `services`: its push client, push reconnect and sleep.
EventReconnectDeps event_reconnect_deps(services::Services& services);

class EventReconnect : public std::enable_shared_from_this<EventReconnect> {
 public:
  static std::shared_ptr<EventReconnect> create(runtime::asio::any_io_executor executor,
                                                EventReconnectDeps deps);
  // Any thread. Starts a check after the quiet time unless one is already waiting; an event that
  // comes while a reconnect runs gets a further check once it is done, and a check that finds
  // another caller's attempt under way looks again until that attempt has ended.
  void notify(SystemEvent event);
  // How many reconnects the checks started (read on the executor, or after it stopped).
  int reconnects() const { return reconnects_; }

 private:
  EventReconnect(runtime::asio::any_io_executor executor, EventReconnectDeps deps);
  void on_event(SystemEvent event);
  runtime::Task<void> run_checks();

  runtime::asio::any_io_executor executor_;
  EventReconnectDeps deps_;
  // Touched on the executor only.
  bool running_ = false;
  bool pending_ = false;
  bool woke_ = false;
  int reconnects_ = 0;
};

}  // namespace tasks
