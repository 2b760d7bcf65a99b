#pragma once
// Brings the push connection back as soon as the network returns or the computer wakes, instead
// of leaving it to the watchdog's next round a minute later. The platform reports the events from
// any thread; a short quiet time gathers a burst (an interface coming up raises several) into one
// check, and the check reconnects, through the watchdog's path, only a connection that is down
// or stale. The watchdog stays as the fallback.
#include <chrono>
#include <memory>

#include "push/client.hpp"
#include "runtime/runtime.hpp"
#include "services/services.hpp"

namespace tasks {

enum class SystemEvent { NetworkChanged, WokeFromSleep };

// A quiet connection still hears the broker's keep-alive answer every 30 s; one that has heard
// nothing for longer has lost its way (a route gone, an address changed).
inline constexpr auto STALE_AFTER = std::chrono::seconds(35);

// Whether a check must reconnect. `woke`: the computer has slept since the last successful
// reconnect. The monotonic clock stands still during sleep, so how long the connection was
// quiet cannot be told after a wake: a connection from before the sleep always counts as stale.
bool needs_reconnect(const push::Health& health, bool woke);

// How long a check waits after an event, so that the rest of a burst joins it.
inline constexpr std::chrono::milliseconds EVENT_QUIET{300};

class EventReconnect : public std::enable_shared_from_this<EventReconnect> {
 public:
  // Reads the push connection's health, reconnects through its push reconnect and waits with its
  // sleep; `services` outlives the object and every check it runs.
  static std::shared_ptr<EventReconnect> create(runtime::asio::any_io_executor executor,
                                                const services::Services& services,
                                                std::chrono::milliseconds quiet = EVENT_QUIET);
  // Any thread. Starts a check after the quiet time unless one is already waiting; an event that
  // comes while a reconnect runs gets a further check once it is done, and a check that finds
  // another caller's attempt under way looks again until that attempt has ended.
  void notify(SystemEvent event);
  // How many reconnects the checks started (read on the executor, or after it stopped).
  int reconnects() const { return reconnects_; }

 private:
  EventReconnect(runtime::asio::any_io_executor executor, const services::Services& services,
                 std::chrono::milliseconds quiet);
  void on_event(SystemEvent event);
  runtime::Task<void> run_checks();

  runtime::asio::any_io_executor executor_;
  const services::Services& services_;
  std::chrono::milliseconds quiet_;
  // Touched on the executor only.
  bool running_ = false;
  bool pending_ = false;
  bool woke_ = false;
  int reconnects_ = 0;
};

}  // namespace tasks
