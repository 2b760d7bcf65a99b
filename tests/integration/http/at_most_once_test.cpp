// A request other than a GET reaches the service at most once, even when the connection it would
// reuse has been dropped by the other side (a load balancer closing idle connections).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "http/http.hpp"

namespace {

// Answers GETs and keeps their connection open; reads any other request whole and closes the
// connection without a reply.
class DroppingServer {
 public:
  DroppingServer() {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    ::listen(listener_, 16);
    acceptor_ = std::thread([this] { accept_loop(); });
  }
  ~DroppingServer() {
    ::shutdown(listener_, SHUT_RDWR);
    acceptor_.join();
    ::close(listener_);
    std::vector<std::thread> threads;
    {
      std::lock_guard lock(mu_);
      for (int fd : open_) ::shutdown(fd, SHUT_RDWR);
      threads.swap(connections_);
    }
    for (auto& t : threads) t.join();
    for (int fd : open_) ::close(fd);
  }
  std::string url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }
  int received(const std::string& method) {
    std::lock_guard lock(mu_);
    return received_[method];
  }

 private:
  void accept_loop() {
    for (;;) {
      int fd = ::accept(listener_, nullptr, nullptr);
      if (fd < 0) return;
      std::lock_guard lock(mu_);
      open_.push_back(fd);
      connections_.emplace_back([this, fd] { serve(fd); });
    }
  }
  void serve(int fd) {
    std::string in;
    char buf[4096];
    for (;;) {
      auto end = in.find("\r\n\r\n");
      if (end == std::string::npos) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n <= 0) break;
        in.append(buf, static_cast<size_t>(n));
        continue;
      }
      const std::string head = in.substr(0, end);
      size_t length = 0;
      if (auto at = head.find("Content-Length: "); at != std::string::npos)
        length = std::stoul(head.substr(at + 16));
      while (in.size() < end + 4 + length) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n <= 0) break;
        in.append(buf, static_cast<size_t>(n));
      }
      in.erase(0, end + 4 + length);
      const std::string method = head.substr(0, head.find(' '));
      {
        std::lock_guard lock(mu_);
        ++received_[method];
      }
      if (method != "GET") break;
      const std::string reply = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok";
      if (::write(fd, reply.data(), reply.size()) < 0) break;
    }
    ::shutdown(fd, SHUT_RDWR);
  }

  int listener_ = -1;
  int port_ = 0;
  std::thread acceptor_;
  std::mutex mu_;
  std::vector<int> open_;
  std::vector<std::thread> connections_;
  std::map<std::string, int> received_;
};

TEST(AtMostOnce, ARequestOtherThanAGetIsNeverSentAgain) {
  DroppingServer srv;
  for (const char* method : {"POST", "PATCH", "DELETE", "PUT"}) {
    // A GET first leaves a connection open for the next request to reuse.
    auto get = http::perform({.url = srv.url("/api/auth/status")});
    ASSERT_TRUE(get) << get.error();
    EXPECT_EQ(get->body, "ok");

    http::Request req{.method = method, .url = srv.url("/login")};
    req.body = "username=demo&password=demo";
    req.content_type = "application/x-www-form-urlencoded";
    auto sent = http::perform(req);
    EXPECT_FALSE(sent) << method;
    EXPECT_EQ(srv.received(method), 1) << method;
  }
}

}  // namespace
