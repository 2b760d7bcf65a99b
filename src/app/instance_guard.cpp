#include "app/instance_guard.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace app {

uint16_t instance_port() {
  const char* env = std::getenv("KORVANE_INSTANCE_PORT");
  if (env == nullptr) return DEFAULT_INSTANCE_PORT;
  std::string_view text(env);
  unsigned value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || value == 0 || value > 65535) {
    return DEFAULT_INSTANCE_PORT;
  }
  return static_cast<uint16_t>(value);
}

std::optional<InstanceGuard> InstanceGuard::acquire(uint16_t port) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return std::nullopt;
  // Close-on-exec: a program we start (the updater) must not inherit the port, or the restarted
  // client would find it taken and leave. Set with fcntl, which every POSIX system has; nothing
  // else runs between socket() and here at start-up, so no child can slip in between.
  int flags = ::fcntl(fd, F_GETFD);
  if (flags < 0 || ::fcntl(fd, F_SETFD, flags | FD_CLOEXEC) != 0) {
    ::close(fd);
    return std::nullopt;
  }
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 1) != 0) {
    ::close(fd);
    return std::nullopt;
  }
  return InstanceGuard(fd);
}

InstanceGuard& InstanceGuard::operator=(InstanceGuard&& other) noexcept {
  if (this != &other) {
    release();
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

void InstanceGuard::release() {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
}

}  // namespace app
