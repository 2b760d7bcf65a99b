// The single-instance port held by something that is not the client (any local user can bind a
// loopback port first): the client does not start, and says why on standard error and in its
// log, instead of leaving with status 0 and no word.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <thread>

#include "support/linux/processes.hpp"
#include "support/waiting.hpp"
#include "updater/version.hpp"

namespace {

using namespace test_support;

// A plain loopback listener that never accepts: it holds the port and answers nothing.
class PlainListener {
 public:
  PlainListener() {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&addr), len) == 0 && ::listen(fd_, 8) == 0 &&
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
      port_ = ntohs(addr.sin_port);
  }
  ~PlainListener() { ::close(fd_); }
  uint16_t port() const { return port_; }

 private:
  int fd_ = -1;
  uint16_t port_ = 0;
};

// A listener of another local user's that answers every connection as the client once did (a
// fixed greeting): it is not this user's client, so the copy neither starts nor leaves quietly.
class GreetingListener {
 public:
  explicit GreetingListener(std::string greeting) : greeting_(std::move(greeting)) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&addr), len) != 0 || ::listen(fd_, 8) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
      return;
    port_ = ntohs(addr.sin_port);
    answering_ = std::thread([this] {
      for (int c; (c = ::accept(fd_, nullptr, nullptr)) >= 0;) {
        ++answered_;
        (void)!::write(c, greeting_.data(), greeting_.size());
        ::close(c);
      }
    });
  }
  ~GreetingListener() {
    ::shutdown(fd_, SHUT_RDWR);
    if (answering_.joinable()) answering_.join();
    ::close(fd_);
  }
  uint16_t port() const { return port_; }
  int answered() const { return answered_; }

 private:
  std::string greeting_;
  int fd_ = -1;
  uint16_t port_ = 0;
  std::atomic<int> answered_{0};
  std::thread answering_;
};

// A hidden client in a home of its own under `dir`, with `port` as its single-instance port and
// a service address where nothing answers.
std::map<std::string, std::string> hidden_client_env(const std::filesystem::path& dir,
                                                     uint16_t port) {
  const std::string nowhere = "http://127.0.0.1:" + std::to_string(free_port());
  return {{"HOME", dir.string()},
          {"XDG_CONFIG_HOME", (dir / "config").string()},
          {"XDG_STATE_HOME", (dir / "state").string()},
          {"TMPDIR", (dir / "tmp").string()},
          {"KORVANE_INSTANCE_PORT", std::to_string(port)},
          {"KORVANE_API_BASE_URL", nowhere},
          {"KORVANE_EXTERNAL_IP_URLS", nowhere + "/ip"}};
}

TEST(InstancePort, AFakeGreetingDoesNotSendTheClientAwayQuietly) {
  if (!std::filesystem::exists(KORVANE_CLIENT_BIN))
    GTEST_SKIP() << "no client executable at " << KORVANE_CLIENT_BIN;
  GreetingListener fake("korvane-client\n");
  ASSERT_NE(fake.port(), 0);
  auto dir = scratch_dir("instance-port-fake");
  ChildProcess client(client_argv({"--hidden"}), hidden_client_env(dir, fake.port()),
                      dir / "client.err");
  auto status = client.wait_exit(std::chrono::seconds(20));
  ASSERT_TRUE(status) << "the client is still running";
  EXPECT_NE(*status, 0);
  EXPECT_GE(fake.answered(), 1);

  const std::string said = "the single-instance port 127.0.0.1:" + std::to_string(fake.port()) +
                           " is held by another program";
  const std::string met = "it answered 15 bytes that are not this user's client's answer";
  auto log = read_all(dir / "state" / "korvane-client" / "korvane-client.log");
  EXPECT_NE(log.find(said), std::string::npos) << log;
  EXPECT_NE(log.find(met), std::string::npos) << log;
  EXPECT_NE(read_all(dir / "client.err").find(met), std::string::npos);
  std::filesystem::remove_all(dir);
}

TEST(InstancePort, HeldByAnotherProgramTheClientSaysSoAndDoesNotStart) {
  if (!std::filesystem::exists(KORVANE_CLIENT_BIN))
    GTEST_SKIP() << "no client executable at " << KORVANE_CLIENT_BIN;
  PlainListener other;
  ASSERT_NE(other.port(), 0);
  auto dir = scratch_dir("instance-port-held");
  ChildProcess client(client_argv({"--hidden"}), hidden_client_env(dir, other.port()),
                      dir / "client.err");
  auto status = client.wait_exit(std::chrono::seconds(20));
  ASSERT_TRUE(status) << "the client is still running";
  EXPECT_NE(*status, 0);

  const std::string said = "the single-instance port 127.0.0.1:" + std::to_string(other.port()) +
                           " is held by another program";
  auto err = read_all(dir / "client.err");
  EXPECT_NE(err.find(said), std::string::npos) << err;
  auto log = read_all(dir / "state" / "korvane-client" / "korvane-client.log");
  EXPECT_NE(log.find(said), std::string::npos) << log;
  std::filesystem::remove_all(dir);
}

// Every run that gets past the single-instance port starts its log with the version and how it
// was started: the line support and the Mac bundle's smoke check look for.
TEST(InstancePort, AStartedClientLogsItsVersionFirst) {
  if (!std::filesystem::exists(KORVANE_CLIENT_BIN))
    GTEST_SKIP() << "no client executable at " << KORVANE_CLIENT_BIN;
  auto dir = scratch_dir("instance-port-started");
  ChildProcess client(client_argv({"--hidden"}), hidden_client_env(dir, free_port()),
                      dir / "client.err");
  const auto log_path = dir / "state" / "korvane-client" / "korvane-client.log";
  const std::string line =
      std::string("korvane-client ") + updater::CURRENT_VERSION + " started (hidden)";
  EXPECT_TRUE(eventually([&] { return read_all(log_path).find(line) != std::string::npos; }))
      << read_all(log_path);
  client.stop();
  std::filesystem::remove_all(dir);
}

}  // namespace
