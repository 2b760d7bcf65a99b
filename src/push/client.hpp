#pragma once
// The one push connection of the process. Each `connect` starts a fresh connection driven by an
// event-loop thread of its own; the library never reconnects by itself, only a new `connect` does.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include <tl/expected.hpp>

#include "push/message_channel.hpp"
#include "runtime/runtime.hpp"

namespace push {

// The connection the current event-loop thread serves. `disconnect` flags it; the loop thread
// then sends DISCONNECT itself (the library handle is only ever touched by its own thread).
struct ConnectionHandle {
  std::atomic<bool> stop{false};
  uint64_t generation = 0;
  // Set when the loop thread has ended: the attempt was refused or timed out, or the connection
  // it made is gone.
  std::atomic<bool> finished{false};
};

// Shared with the event-loop threads.
struct ConnectionState {
  std::atomic<bool> connected{false};
  // When the broker last sent anything on the current connection (steady-clock ticks; 0: never).
  std::atomic<std::chrono::steady_clock::rep> last_inbound{0};
  std::mutex m;             // guards `generation` and the writes of `connected` by loop threads
  uint64_t generation = 0;  // bumped whenever a connection is retired

  // A loop thread writes the flag only while its connection is the current one, so a superseded
  // connection ending late cannot mark the newer one as down.
  void set_connected(uint64_t gen, bool value) {
    std::lock_guard lock(m);
    if (generation == gen) connected.store(value);
  }
  void note_inbound(uint64_t gen) {
    std::lock_guard lock(m);
    if (generation == gen)
      last_inbound.store(std::chrono::steady_clock::now().time_since_epoch().count());
  }
};

struct ConnectOptions {
  std::string host;
  uint16_t port = 0;
  std::string device_id;
  std::string token;
};

inline constexpr const char* CLIENT_ID_PREFIX = "korvane_desktop_";
inline constexpr int KEEP_ALIVE_SECONDS = 30;
inline constexpr int MAX_IN_FLIGHT = 100;
inline constexpr size_t MAX_PACKET_BYTES = 10240;
inline constexpr auto CONNECT_DEADLINE = std::chrono::seconds(5);

// The push connection as one look sees it (the reconnect after a system event decides by it).
struct Health {
  bool connected = false;
  // A connection attempt is under way (it is left to finish).
  bool connecting = false;
  // Time since the broker last sent anything; none when nothing has arrived on this connection.
  std::optional<std::chrono::steady_clock::duration> since_inbound;
  // Names the connection (a reconnect that got through has a new one).
  uint64_t connection = 0;
};

class MqttClient {
 public:
  MqttClient();
  MqttClient(const MqttClient&) = delete;
  MqttClient& operator=(const MqttClient&) = delete;

  // Replaces any current connection and waits up to about 10.5 s for the broker's
  // acknowledgement. The error is the user-facing timeout text.
  runtime::Task<tl::expected<void, std::string>> connect(std::string host, uint16_t port,
                                                         std::string device_id, std::string token);
  // Marks the client down and asks the current connection to end. Never waits.
  void disconnect();
  // A fresh message channel: the old sender is dropped, an untaken receiver replaced.
  void reset_message_channel();
  // The receiver of the current channel, to exactly one caller.
  std::optional<MessageReceiver> take_message_receiver();

  bool connected() const { return state_->connected.load(); }
  // Names the current connection: changes with every `connect` and `disconnect`.
  uint64_t connection_id() const {
    std::lock_guard lock(state_->m);
    return state_->generation;
  }
  // True while a `connect` waits and its connection may still come up. A `connect` keeps waiting
  // its full time after its attempt has ended (refused, or up and lost at once); by then it no
  // longer counts, so a reconnect is not held back by a wait that cannot succeed.
  bool connecting() const;
  // How long ago the broker last sent anything (a keep-alive answer counts) on the current
  // connection; none when nothing has arrived on it yet.
  std::optional<std::chrono::steady_clock::duration> since_inbound() const;
  std::optional<std::string> device_id() const;
  // `connected`, `connecting`, `since_inbound` and `connection_id` in one record.
  Health health() const;

  // How long `connect` waits: checks, the pause between them and the settle time after success.
  struct WaitPolicy {
    int checks = 100;
    std::chrono::milliseconds pause{100};
    std::chrono::milliseconds settle{500};
  };
  void set_wait_policy(WaitPolicy p) { wait_ = p; }

 private:
  std::shared_ptr<ConnectionState> state_;
  mutable std::mutex client_m_;
  std::shared_ptr<ConnectionHandle> client_;
  mutable std::mutex device_id_m_;
  std::optional<std::string> device_id_;
  mutable std::mutex tx_m_;
  MessageSender message_tx_;
  mutable std::mutex rx_m_;
  std::optional<MessageReceiver> message_rx_;
  WaitPolicy wait_;
  std::atomic<int> connecting_{0};
};

// The push client, created on first use (nothing connects before a sign-in). Owned by whoever
// builds the services; the client it creates is never destroyed, since a connection's thread may
// still be ending when the owner goes.
class LazyMqttClient {
 public:
  constexpr LazyMqttClient() = default;
  MqttClient& get_or_init();
  MqttClient* get() const { return client_.load(std::memory_order_acquire); }
  // The client's health; none while no client exists (nothing was ever started).
  std::optional<Health> health() const {
    auto* c = get();
    if (c == nullptr) return std::nullopt;
    return c->health();
  }

 private:
  std::mutex m_;
  std::atomic<MqttClient*> client_{nullptr};
};

// The text `connect` reports when the broker did not accept the connection in time.
extern const char* const CONNECT_TIMEOUT_TEXT;

// Runs one connection to its end on the calling thread (the event-loop thread body).
void run_event_loop(ConnectOptions options, std::shared_ptr<ConnectionState> state,
                    std::shared_ptr<ConnectionHandle> handle, MessageSender tx);

}  // namespace push
