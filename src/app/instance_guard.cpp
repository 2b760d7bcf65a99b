#include "app/instance_guard.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "util/pipe.hpp"

namespace app {
namespace {

bool set_cloexec(int fd) {
  int flags = ::fcntl(fd, F_GETFD);
  return flags >= 0 && ::fcntl(fd, F_SETFD, flags | FD_CLOEXEC) == 0;
}

bool set_nonblocking(int fd) {
  int flags = ::fcntl(fd, F_GETFL);
  return flags >= 0 && ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

sockaddr_in loopback(uint16_t port) {
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return addr;
}

// The greeting to one connection. Never blocks and never raises SIGPIPE: a peer that has gone
// already simply misses it.
void greet(int fd) {
#ifdef SO_NOSIGPIPE
  int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_NOSIGPIPE, &one, sizeof one);
#endif
  int flags = 0;
#ifdef MSG_NOSIGNAL
  flags = MSG_NOSIGNAL;
#endif
  set_nonblocking(fd);
  (void)::send(fd, INSTANCE_GREETING.data(), INSTANCE_GREETING.size(), flags);
}

}  // namespace

struct InstanceGuard::Listener {
  int fd = -1;
  int wake[2] = {-1, -1};  // written to by `release` to end the answering thread
  std::thread answering;

  void run() {
    for (;;) {
      pollfd fds[2] = {{fd, POLLIN, 0}, {wake[0], POLLIN, 0}};
      int ready = ::poll(fds, 2, -1);
      if (ready < 0 && errno == EINTR) continue;
      if (ready < 0 || fds[1].revents != 0) return;
      if ((fds[0].revents & POLLIN) == 0) continue;
      int conn = ::accept(fd, nullptr, nullptr);
      if (conn < 0) continue;
      set_cloexec(conn);
      greet(conn);
      ::close(conn);
    }
  }

  ~Listener() {
    if (answering.joinable()) {
      char one = 1;
      (void)!::write(wake[1], &one, 1);
      answering.join();
    }
    for (int f : {fd, wake[0], wake[1]})
      if (f >= 0) ::close(f);
  }
};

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
  auto l = std::make_unique<Listener>();
  l->fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (l->fd < 0) return std::nullopt;
  // Close-on-exec: a program we start (the updater) must not inherit the port, or the restarted
  // client would find it taken and leave. Set with fcntl, which every POSIX system has; nothing
  // else runs between socket() and here at start-up, so no child can slip in between.
  if (!set_cloexec(l->fd)) return std::nullopt;
  // The connections it answers leave TIME_WAIT entries on the port once closed; a copy started
  // right after this one ends must still bind it. A second listener is refused all the same.
  int one = 1;
  ::setsockopt(l->fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  auto addr = loopback(port);
  if (::bind(l->fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(l->fd, 8) != 0)
    return std::nullopt;
  if (!util::open_cloexec_pipe(l->wake)) return std::nullopt;
  l->answering = std::thread([raw = l.get()] { raw->run(); });
  return InstanceGuard(std::move(l));
}

InstanceGuard::InstanceGuard(std::unique_ptr<Listener> l) : listener_(std::move(l)) {}
InstanceGuard::InstanceGuard(InstanceGuard&&) noexcept = default;
InstanceGuard& InstanceGuard::operator=(InstanceGuard&&) noexcept = default;
InstanceGuard::~InstanceGuard() = default;

void InstanceGuard::release() {
  listener_.reset();
}

PortHolder port_holder(uint16_t port, std::chrono::milliseconds wait) {
  const auto deadline = std::chrono::steady_clock::now() + wait;
  auto left_ms = [&] {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    return static_cast<int>(std::max<long long>(0, left.count()));
  };
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return PortHolder::Other;
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  set_cloexec(fd);
  if (!set_nonblocking(fd)) return PortHolder::Other;
  auto addr = loopback(port);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    if (errno != EINPROGRESS) return PortHolder::Other;
    pollfd p{fd, POLLOUT, 0};
    while (::poll(&p, 1, left_ms()) < 0 && errno == EINTR) {
    }
    int err = 0;
    socklen_t len = sizeof err;
    if ((p.revents & POLLOUT) == 0 || ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0 ||
        err != 0)
      return PortHolder::Other;
  }
  std::string got;
  while (got.size() < INSTANCE_GREETING.size()) {
    pollfd p{fd, POLLIN, 0};
    int ready = ::poll(&p, 1, left_ms());
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;
    char buf[64];
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) break;
    got.append(buf, static_cast<size_t>(n));
  }
  return got == INSTANCE_GREETING ? PortHolder::Client : PortHolder::Other;
}

std::string port_taken_text(uint16_t port) {
  return "the single-instance port 127.0.0.1:" + std::to_string(port) +
         " is held by another program, not by this client";
}

}  // namespace app
