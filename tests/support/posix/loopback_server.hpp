#pragma once
// Small loopback servers for tests of the HTTP layer and the calls made on it: an httplib server
// with the test's routes, and a listener that lets the system accept connections but never reads
// or answers.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <httplib.h>

namespace test_support {

using namespace std::chrono_literals;

// An httplib server on a free port, stopped when the test ends.
class LoopbackServer {
 public:
  explicit LoopbackServer(std::function<void(httplib::Server&)> routes) {
    server_.set_keep_alive_timeout(1);
    routes(server_);
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(1ms);
  }
  ~LoopbackServer() {
    server_.stop();
    thread_.join();
  }
  std::string url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }
  int port() const { return port_; }
  httplib::Server& server() { return server_; }

 private:
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
};

// A port whose connections the system completes but nobody ever reads from or answers: a
// service that has hung. With `fill_backlog` the queue of waiting connections is full before the
// test connects, so a new connection is never even completed (its SYN goes unanswered).
class SilentListener {
 public:
  explicit SilentListener(bool fill_backlog = false) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    ::listen(fd_, fill_backlog ? 0 : 16);
    if (fill_backlog) {
      for (int i = 0; i < 2; ++i) {
        int c = ::socket(AF_INET, SOCK_STREAM, 0);
        ::fcntl(c, F_SETFL, O_NONBLOCK);
        ::connect(c, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        fillers_.push_back(c);
      }
      // Full once a filler's handshake has completed (the queue then holds it); the other's
      // stays unanswered.
      pollfd wait[2] = {{fillers_[0], POLLOUT, 0}, {fillers_[1], POLLOUT, 0}};
      ::poll(wait, 2, 10000);
    }
  }
  ~SilentListener() {
    close();
    for (int c : fillers_) ::close(c);
  }
  // Resets every waiting connection: a transfer stuck on this port ends.
  void close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  std::string url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }

 private:
  int fd_ = -1;
  int port_ = 0;
  std::vector<int> fillers_;
};

// Runs `work` and waits at most `deadline` for it. Late: `unblock` is called so the work can end,
// and the answer is none.
template <class F>
auto within(std::chrono::milliseconds deadline, F work, const std::function<void()>& unblock)
    -> std::optional<decltype(work())> {
  auto pending = std::async(std::launch::async, std::move(work));
  if (pending.wait_for(deadline) == std::future_status::ready) return pending.get();
  unblock();
  pending.wait();
  return std::nullopt;
}

}  // namespace test_support
