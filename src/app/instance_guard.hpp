#pragma once
// Keeps a second copy of the client from running: the first copy holds a loopback TCP port for
// its whole life, and a copy that cannot bind it leaves quietly.
#include <cstdint>
#include <optional>

namespace app {

inline constexpr uint16_t DEFAULT_INSTANCE_PORT = 47315;

// The guard port: KORVANE_INSTANCE_PORT when it holds a valid port number (tests move it), else
// the default.
uint16_t instance_port();

class InstanceGuard {
 public:
  // Binds and listens on 127.0.0.1:`port`. None when the port is taken or cannot be bound.
  static std::optional<InstanceGuard> acquire(uint16_t port);

  InstanceGuard(InstanceGuard&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  InstanceGuard& operator=(InstanceGuard&& other) noexcept;
  InstanceGuard(const InstanceGuard&) = delete;
  InstanceGuard& operator=(const InstanceGuard&) = delete;
  ~InstanceGuard() { release(); }

  // Closes the socket, freeing the port.
  void release();

 private:
  explicit InstanceGuard(int fd) : fd_(fd) {}
  int fd_ = -1;
};

}  // namespace app
