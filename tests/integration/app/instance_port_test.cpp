// The single-instance port held by something that is not the client (any local user can bind a
// loopback port first): the client does not start, and says why on standard error and in its
// log, instead of leaving with status 0 and no word.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "support/processes.hpp"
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

TEST(InstancePort, HeldByAnotherProgramTheClientSaysSoAndDoesNotStart) {
  if (!std::filesystem::exists(KORVANE_CLIENT_BIN))
    GTEST_SKIP() << "no client executable at " << KORVANE_CLIENT_BIN;
  PlainListener other;
  ASSERT_NE(other.port(), 0);
  auto dir = scratch_dir("instance-port-held");
  const std::string nowhere = "http://127.0.0.1:" + std::to_string(free_port());
  ChildProcess client(client_argv({"--hidden"}),
                      {{"HOME", dir.string()},
                       {"XDG_CONFIG_HOME", (dir / "config").string()},
                       {"XDG_STATE_HOME", (dir / "state").string()},
                       {"TMPDIR", (dir / "tmp").string()},
                       {"KORVANE_INSTANCE_PORT", std::to_string(other.port())},
                       {"KORVANE_API_BASE_URL", nowhere},
                       {"KORVANE_EXTERNAL_IP_URLS", nowhere + "/ip"}},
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
  const std::string nowhere = "http://127.0.0.1:" + std::to_string(free_port());
  ChildProcess client(client_argv({"--hidden"}),
                      {{"HOME", dir.string()},
                       {"XDG_CONFIG_HOME", (dir / "config").string()},
                       {"XDG_STATE_HOME", (dir / "state").string()},
                       {"TMPDIR", (dir / "tmp").string()},
                       {"KORVANE_INSTANCE_PORT", std::to_string(free_port())},
                       {"KORVANE_API_BASE_URL", nowhere},
                       {"KORVANE_EXTERNAL_IP_URLS", nowhere + "/ip"}},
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
