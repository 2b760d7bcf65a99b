#pragma once
// Keeps a second copy of the client from running: the first copy holds a loopback TCP port for
// its whole life, and a copy that cannot bind it leaves. The port is one per machine (two copies
// with one device identity would take each other's broker connection), so any local user can
// take it first. A copy that finds the port taken asks the holder to prove it is this user's
// client: it sends a fresh random challenge, and only a holder that knows the key in the user's
// own folder can answer it (a listener of another user's cannot, nor replay an answer it got
// earlier). Anything else met there keeps the copy from starting, and it says why and what it met
// instead of leaving without a word.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

namespace app {

inline constexpr uint16_t DEFAULT_INSTANCE_PORT = 47315;

// The asking copy sends CHALLENGE_PREFIX, a nonce of 64 hexadecimal digits and a line feed; the
// holder answers ANSWER_PREFIX, `instance_answer(key, nonce)` and a line feed, then closes.
inline constexpr std::string_view INSTANCE_CHALLENGE_PREFIX = "korvane-client? ";
inline constexpr std::string_view INSTANCE_ANSWER_PREFIX = "korvane-client ";
inline constexpr std::string_view INSTANCE_KEY_FILE = "instance.key";

// This user's key: 64 hexadecimal digits in <config_dir>/korvane-client/instance.key, made
// (random, owner-only) when missing, and made again when the file is not a plain file of this
// user's that only they can read. The error says why there is none.
tl::expected<std::string, std::string> instance_key(
    const std::optional<std::filesystem::path>& config_dir);

// The holder's answer line to `nonce` under `key`: HMAC-SHA-256, with its prefix and line feed.
std::string instance_answer(std::string_view key, std::string_view nonce);

// The guard port: KORVANE_INSTANCE_PORT when it holds a valid port number (tests move it), else
// the default.
uint16_t instance_port();

class InstanceGuard {
 public:
  // Binds and listens on 127.0.0.1:`port` and answers challenges under `key` on a thread of its
  // own (with an empty key it answers none). None when the port is taken or cannot be bound.
  static std::optional<InstanceGuard> acquire(uint16_t port, std::string key);

  InstanceGuard(InstanceGuard&&) noexcept;
  InstanceGuard& operator=(InstanceGuard&&) noexcept;
  InstanceGuard(const InstanceGuard&) = delete;
  InstanceGuard& operator=(const InstanceGuard&) = delete;
  ~InstanceGuard();

  // Stops answering and closes the socket, freeing the port.
  void release();

  struct Listener;

 private:
  explicit InstanceGuard(std::unique_ptr<Listener> l);
  std::unique_ptr<Listener> listener_;
};

enum class PortHolder { Client, Other };

// Who holds `port` when `acquire` failed: this user's client when it answers a fresh challenge
// under `key` within `wait`; anything else (silence, other bytes, another user's client, a
// replayed answer, no answer at all) is another program, and `met`, when given, says what was met
// (sizes only: nothing the other side sent is repeated).
PortHolder port_holder(uint16_t port, std::string_view key,
                       std::chrono::milliseconds wait = std::chrono::seconds(2),
                       std::string* met = nullptr);

// What a copy that cannot take the port says on standard error and in the log.
std::string port_taken_text(uint16_t port);

}  // namespace app
