#pragma once
// What-is-my-IP services on loopback, each answering one way, for the external address lookup.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include <httplib.h>

namespace inventory_test {

enum class IpAnswer { Good, Ipv6, Status500, Hang, NotUtf8, Padded };

class IpServer {
 public:
  explicit IpServer(IpAnswer answer) : answer_(answer) {
    auto handler = [this](const httplib::Request&, httplib::Response& res) {
      ++requests_;
      switch (answer_) {
        case IpAnswer::Good:
          res.set_content("203.0.113.7", "text/plain");
          break;
        case IpAnswer::Ipv6:
          res.set_content("2001:db8::7\n", "text/plain");
          break;
        case IpAnswer::Status500:
          res.status = 500;
          res.set_content("203.0.113.99", "text/plain");
          break;
        case IpAnswer::NotUtf8:
          res.set_content("203.0.113.\xFF", "text/plain");
          break;
        case IpAnswer::Padded:
          res.set_content("  203.0.113.8 \r\n", "text/plain");
          break;
        case IpAnswer::Hang: {
          // Far past the client's limit, but let go as soon as the test ends.
          std::unique_lock lock(mutex_);
          stop_cv_.wait_for(lock, std::chrono::seconds(20), [this] { return stopping_; });
          res.set_content("203.0.113.66", "text/plain");
          break;
        }
      }
    };
    // One request per connection: the client's pooled connection must not hold a server
    // thread (and the test's teardown) for the keep-alive period.
    server_.set_keep_alive_max_count(1);
    server_.Get("/", handler);
    server_.Get("/ip", handler);
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
  }
  ~IpServer() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    stop_cv_.notify_all();
    server_.stop();
    thread_.join();
  }
  IpServer(const IpServer&) = delete;
  IpServer& operator=(const IpServer&) = delete;

  std::string url(const std::string& path = "/") const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }
  int requests() const { return requests_; }

 private:
  IpAnswer answer_;
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
  std::atomic<int> requests_{0};
  std::mutex mutex_;
  std::condition_variable stop_cv_;
  bool stopping_ = false;
};

// A loopback address where nothing listens (a port that was free a moment ago).
inline std::string closed_url() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  ::close(fd);
  return "http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/";
}

}  // namespace inventory_test
