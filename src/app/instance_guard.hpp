#pragma once
// Keeps a second copy of the client from running: the first copy holds a loopback TCP port for
// its whole life, and a copy that cannot bind it leaves. The port is one per machine (two copies
// with one device identity would take each other's broker connection), so any local user can
// take it first: the holder answers every connection with a greeting, and a copy that finds the
// port held by something that does not answer so says why it cannot start instead of leaving
// without a word.
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace app {

inline constexpr uint16_t DEFAULT_INSTANCE_PORT = 47315;

// What the holder of the port sends to whoever connects, then closes the connection.
inline constexpr std::string_view INSTANCE_GREETING = "korvane-client\n";

// The guard port: KORVANE_INSTANCE_PORT when it holds a valid port number (tests move it), else
// the default.
uint16_t instance_port();

class InstanceGuard {
 public:
  // Binds and listens on 127.0.0.1:`port` and answers connections on a thread of its own. None
  // when the port is taken or cannot be bound.
  static std::optional<InstanceGuard> acquire(uint16_t port);

  InstanceGuard(InstanceGuard&&) noexcept;
  InstanceGuard& operator=(InstanceGuard&&) noexcept;
  InstanceGuard(const InstanceGuard&) = delete;
  InstanceGuard& operator=(const InstanceGuard&) = delete;
  ~InstanceGuard();

  // Stops answering and closes the socket, freeing the port.
  void release();

  struct Listener;

 private:
  explicit InstanceGuard(std::unique_ptr<Listener> l);
  std::unique_ptr<Listener> listener_;
};

enum class PortHolder { Client, Other };

// Who holds `port` when `acquire` failed: the client when it answers with the greeting within
// `wait`; anything else (silence, other bytes, no answer at all) is another program.
PortHolder port_holder(uint16_t port, std::chrono::milliseconds wait = std::chrono::seconds(2));

// What a copy that cannot take the port says on standard error and in the log.
std::string port_taken_text(uint16_t port);

}  // namespace app
