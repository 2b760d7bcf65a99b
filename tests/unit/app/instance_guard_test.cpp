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

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include "app/instance_guard.hpp"
#include "support/temp_folder.hpp"

extern char** environ;

namespace {

const std::string KEY(64, 'a');

std::optional<std::pair<app::InstanceGuard, uint16_t>> guard_on_free_port(
    const std::string& key = KEY) {
  for (uint16_t p = 47500; p < 47600; ++p) {
    if (auto g = app::InstanceGuard::acquire(p, key)) return std::make_pair(std::move(*g), p);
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
  auto again = app::InstanceGuard::acquire(port, KEY);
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
  EXPECT_FALSE(app::InstanceGuard::acquire(held->second, KEY));
  EXPECT_EQ(app::port_holder(held->second, KEY), PortHolder::Client);

  struct Case {
    const char* what;
    std::optional<std::string> answer;
  } cases[] = {
      {"a listener that never accepts", std::nullopt},
      {"a listener that says something else", std::string("hello\n")},
      {"a listener that sends part of an answer", std::string("korvane")},
      {"a listener that gives the earlier fixed greeting", std::string("korvane-client\n")},
  };
  for (const auto& c : cases) {
    OtherListener other(c.answer);
    ASSERT_NE(other.port(), 0) << c.what;
    EXPECT_FALSE(app::InstanceGuard::acquire(other.port(), KEY)) << c.what;
    auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(app::port_holder(other.port(), KEY, std::chrono::milliseconds(300)),
              PortHolder::Other)
        << c.what;
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2)) << c.what;
  }

  // Once released, the port is free and nobody answers on it.
  uint16_t port = held->second;
  held->first.release();
  EXPECT_EQ(app::port_holder(port, KEY, std::chrono::milliseconds(300)), PortHolder::Other);
  EXPECT_TRUE(app::InstanceGuard::acquire(port, KEY));
  EXPECT_NE(app::port_taken_text(port).find("127.0.0.1:" + std::to_string(port)),
            std::string::npos);
}

// The answer an earlier connection got from the real holder, for a challenge of our own.
std::string answer_of(uint16_t port, const std::string& nonce) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::string got;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
    std::string challenge = std::string(app::INSTANCE_CHALLENGE_PREFIX) + nonce + "\n";
    (void)!::write(fd, challenge.data(), challenge.size());
    char buf[256];
    for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) got.append(buf, size_t(n));
  }
  ::close(fd);
  return got;
}

// Only a holder that knows this user's key passes: not another user's client, not a listener
// that replays what the real client answered to someone else, and what was met is told.
TEST(InstanceGuard, OnlyThisUsersClientAnswersTheChallenge) {
  using app::PortHolder;
  auto held = guard_on_free_port();
  ASSERT_TRUE(held);
  const uint16_t port = held->second;
  std::string met;
  EXPECT_EQ(app::port_holder(port, KEY, std::chrono::seconds(2), &met), PortHolder::Client);

  const std::string other_users_key(64, 'b');
  EXPECT_EQ(app::port_holder(port, other_users_key, std::chrono::seconds(2), &met),
            PortHolder::Other);
  EXPECT_NE(met.find("not this user's client's answer"), std::string::npos) << met;

  const std::string recorded = answer_of(port, std::string(64, '0'));
  ASSERT_EQ(recorded, app::instance_answer(KEY, std::string(64, '0')));
  OtherListener replaying(recorded);
  ASSERT_NE(replaying.port(), 0);
  met.clear();
  EXPECT_EQ(app::port_holder(replaying.port(), KEY, std::chrono::seconds(2), &met),
            PortHolder::Other);
  EXPECT_NE(met.find("answered " + std::to_string(recorded.size()) + " bytes"), std::string::npos)
      << met;

  OtherListener silent;
  met.clear();
  EXPECT_EQ(app::port_holder(silent.port(), KEY, std::chrono::milliseconds(300), &met),
            PortHolder::Other);
  EXPECT_EQ(met, "it gave no answer");

  // A holder without a key answers nobody.
  held->first.release();
  auto keyless = app::InstanceGuard::acquire(port, "");
  ASSERT_TRUE(keyless);
  EXPECT_EQ(app::port_holder(port, KEY, std::chrono::milliseconds(300)), PortHolder::Other);
}

// The key lives in the user's own folder, for them alone: made once and kept, made again when
// the file there could have been read or planted by someone else.
TEST(InstanceKey, MadeOnceOwnerOnlyAndRemadeWhenOthersCouldKnowIt) {
  namespace fs = std::filesystem;
  test_support::TempFolder config;
  const fs::path file = config.path() / "korvane-client" / app::INSTANCE_KEY_FILE;
  auto first = app::instance_key(config.path());
  ASSERT_TRUE(first) << first.error();
  EXPECT_EQ(first->size(), 64u);
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(app::instance_key(config.path()), first);
  EXPECT_NE(app::instance_key(config.path()).value(), std::string(64, 'a'));

  const std::string known(64, 'c');
  auto planted = [&](const char* what, auto plant) {
    fs::remove(file);
    plant();
    auto key = app::instance_key(config.path());
    ASSERT_TRUE(key) << what << ": " << key.error();
    EXPECT_NE(*key, known) << what;
    EXPECT_EQ(app::instance_key(config.path()), key) << what;
    struct stat after {};
    ASSERT_EQ(::lstat(file.c_str(), &after), 0) << what;
    EXPECT_TRUE(S_ISREG(after.st_mode)) << what;
    EXPECT_EQ(after.st_mode & 0777, 0600u) << what;
  };
  planted("readable by others", [&] {
    std::ofstream(file) << known;
    ::chmod(file.c_str(), 0644);
  });
  planted("a link to a file elsewhere", [&] {
    std::ofstream(config.path() / "elsewhere") << known;
    ::chmod((config.path() / "elsewhere").c_str(), 0600);
    fs::create_symlink(config.path() / "elsewhere", file);
  });
  planted("not a key", [&] {
    std::ofstream(file) << "short";
    ::chmod(file.c_str(), 0600);
  });

  ::chmod(file.parent_path().c_str(), 0777);
  EXPECT_FALSE(app::instance_key(config.path()));
  ::chmod(file.parent_path().c_str(), 0700);
  EXPECT_FALSE(app::instance_key(std::nullopt));
}

}  // namespace
