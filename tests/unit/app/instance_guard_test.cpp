// The single-instance port is not handed down to programs the client starts (the updater): a
// restarted client must find it free once the old one has gone, even while the updater runs.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include "app/instance_guard.hpp"

extern char** environ;

namespace {

std::optional<std::pair<app::InstanceGuard, uint16_t>> guard_on_free_port() {
  for (uint16_t p = 47500; p < 47600; ++p) {
    if (auto g = app::InstanceGuard::acquire(p)) return std::make_pair(std::move(*g), p);
  }
  return std::nullopt;
}

TEST(InstanceGuard, ProgramStartedWhileHeldDoesNotKeepThePort) {
  auto held = guard_on_free_port();
  ASSERT_TRUE(held);
  auto& [guard, port] = *held;

  pid_t child = 0;
  char sleep_path[] = "/bin/sleep";
  char seconds[] = "30";
  char* argv[] = {sleep_path, seconds, nullptr};
  ASSERT_EQ(::posix_spawn(&child, sleep_path, nullptr, nullptr, argv, environ), 0);

  guard.release();
  auto again = app::InstanceGuard::acquire(port);
  EXPECT_TRUE(again) << "the started program inherited the guard's socket";

  ::kill(child, SIGKILL);
  int status = 0;
  ::waitpid(child, &status, 0);
}

// A plain loopback listener on a free port, as another local user could hold the guard port.
// With `answer` it accepts and sends that text; without, it never accepts.
class OtherListener {
 public:
  explicit OtherListener(std::optional<std::string> answer = std::nullopt) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&addr), len) != 0 || ::listen(fd_, 8) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
      return;
    port_ = ntohs(addr.sin_port);
    if (answer) {
      accepting_ = std::thread([this, text = *answer] {
        int c = ::accept(fd_, nullptr, nullptr);
        if (c >= 0) {
          (void)!::write(c, text.data(), text.size());
          std::this_thread::sleep_for(std::chrono::milliseconds(500));
          ::close(c);
        }
      });
    }
  }
  ~OtherListener() {
    ::shutdown(fd_, SHUT_RDWR);
    if (accepting_.joinable()) accepting_.join();
    ::close(fd_);
  }
  uint16_t port() const { return port_; }

 private:
  int fd_ = -1;
  uint16_t port_ = 0;
  std::thread accepting_;
};

// A copy that finds the port taken leaves quietly only when the holder answers as the client.
TEST(InstanceGuard, TellsTheClientFromAnotherProgramOnThePort) {
  using app::PortHolder;
  auto held = guard_on_free_port();
  ASSERT_TRUE(held);
  EXPECT_FALSE(app::InstanceGuard::acquire(held->second));
  EXPECT_EQ(app::port_holder(held->second), PortHolder::Client);

  struct Case {
    const char* what;
    std::optional<std::string> answer;
  } cases[] = {
      {"a listener that never accepts", std::nullopt},
      {"a listener that says something else", std::string("hello\n")},
      {"a listener that sends part of the greeting", std::string("korvane")},
  };
  for (const auto& c : cases) {
    OtherListener other(c.answer);
    ASSERT_NE(other.port(), 0) << c.what;
    EXPECT_FALSE(app::InstanceGuard::acquire(other.port())) << c.what;
    auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(app::port_holder(other.port(), std::chrono::milliseconds(300)), PortHolder::Other)
        << c.what;
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2)) << c.what;
  }

  // Once released, the port is free and nobody answers on it.
  uint16_t port = held->second;
  held->first.release();
  EXPECT_EQ(app::port_holder(port, std::chrono::milliseconds(300)), PortHolder::Other);
  EXPECT_TRUE(app::InstanceGuard::acquire(port));
  EXPECT_NE(app::port_taken_text(port).find("127.0.0.1:" + std::to_string(port)),
            std::string::npos);
}

}  // namespace
