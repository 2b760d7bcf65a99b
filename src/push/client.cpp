#include "push/client.hpp"

#include <thread>
#include <utility>

namespace push {

const char* const CONNECT_TIMEOUT_TEXT = "連接超時";

MqttClient& LazyMqttClient::get_or_init() {
  if (auto* c = client_.load(std::memory_order_acquire)) return *c;
  std::lock_guard lock(m_);
  auto* c = client_.load(std::memory_order_relaxed);
  if (!c) {
    c = new MqttClient();  // lives until exit on purpose
    client_.store(c, std::memory_order_release);
  }
  return *c;
}

MqttClient::MqttClient() : state_(std::make_shared<ConnectionState>()) {
  auto [tx, rx] = make_message_channel();
  message_tx_ = std::move(tx);
  message_rx_.emplace(std::move(rx));
}

std::optional<std::string> MqttClient::device_id() const {
  std::lock_guard lock(device_id_m_);
  return device_id_;
}

std::optional<std::chrono::steady_clock::duration> MqttClient::since_inbound() const {
  auto ticks = state_->last_inbound.load();
  if (ticks == 0) return std::nullopt;
  auto at = std::chrono::steady_clock::time_point(std::chrono::steady_clock::duration(ticks));
  return std::chrono::steady_clock::now() - at;
}

bool MqttClient::connecting() const {
  if (connecting_.load() == 0) return false;
  std::lock_guard lock(client_m_);
  // No handle yet: the `connect` is about to start its loop.
  return !client_ || !client_->finished.load();
}

Health MqttClient::health() const {
  return Health{connected(), connecting(), since_inbound(), connection_id()};
}

void MqttClient::disconnect() {
  {
    std::lock_guard lock(state_->m);
    ++state_->generation;
    state_->connected.store(false);
    state_->last_inbound.store(0);
  }
  std::shared_ptr<ConnectionHandle> handle;
  {
    std::lock_guard lock(client_m_);
    handle = std::move(client_);
  }
  // The loop thread sends DISCONNECT and ends at its next wake-up (within 100 ms).
  if (handle) handle->stop.store(true);
}

void MqttClient::reset_message_channel() {
  auto [tx, rx] = make_message_channel();
  MessageSender old_tx;
  std::optional<MessageReceiver> old_rx;
  {
    std::lock_guard lock(tx_m_);
    old_tx = std::exchange(message_tx_, std::move(tx));
  }
  {
    std::lock_guard lock(rx_m_);
    old_rx = std::exchange(message_rx_, std::move(rx));
  }
  // Dropped here, outside the locks: an untaken receiver closes its channel, and the old sender
  // copy no longer keeps its channel open.
}

std::optional<MessageReceiver> MqttClient::take_message_receiver() {
  std::lock_guard lock(rx_m_);
  return std::exchange(message_rx_, std::nullopt);
}

runtime::Task<tl::expected<void, std::string>> MqttClient::connect(std::string host, uint16_t port,
                                                                   std::string device_id,
                                                                   std::string token) {
  // A previous connection is always retired, connected or still trying, so two loops never
  // feed the client at once.
  connecting_.fetch_add(1);
  struct Done {
    std::atomic<int>& count;
    ~Done() { count.fetch_sub(1); }
  } done{connecting_};
  disconnect();
  reset_message_channel();
  MessageSender tx;
  {
    std::lock_guard lock(tx_m_);
    tx = message_tx_;
  }

  auto handle = std::make_shared<ConnectionHandle>();
  {
    std::lock_guard lock(state_->m);
    handle->generation = state_->generation;
  }
  {
    std::lock_guard lock(client_m_);
    client_ = handle;
  }
  {
    std::lock_guard lock(device_id_m_);
    device_id_ = device_id;
  }

  ConnectOptions options{std::move(host), port, std::move(device_id), std::move(token)};
  runtime::start_own_thread("push connection loop", [options = std::move(options), state = state_,
                                                     handle, tx = std::move(tx)]() mutable {
    run_event_loop(std::move(options), std::move(state), std::move(handle), std::move(tx));
  });

  for (int i = 0; i < wait_.checks; ++i) {
    if (state_->connected.load()) {
      co_await runtime::sleep_for(wait_.settle);
      break;
    }
    co_await runtime::sleep_for(wait_.pause);
  }
  if (state_->connected.load()) co_return tl::expected<void, std::string>{};
  co_return tl::unexpected(std::string(CONNECT_TIMEOUT_TEXT));
}

}  // namespace push
