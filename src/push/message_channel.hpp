#pragma once
// The queue from a connection's event-loop thread to the one consumer of push messages. Bounded
// (back-pressure instead of loss); it closes when every sender copy is gone (the consumer then
// drains what is left and sees the end) or when the receiver is dropped (senders then drop).
#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <utility>

#include "push/message.hpp"
#include "runtime/channel.hpp"

namespace push {

inline constexpr size_t MESSAGE_CHANNEL_CAPACITY = 100;

namespace detail {
struct ChannelEnd {
  explicit ChannelEnd(runtime::Channel<MqttMessage> c) : ch(std::move(c)) {}
  ~ChannelEnd() { ch.close(); }
  ChannelEnd(const ChannelEnd&) = delete;
  ChannelEnd& operator=(const ChannelEnd&) = delete;
  runtime::Channel<MqttMessage> ch;
};
}  // namespace detail

class MessageSender;
class MessageReceiver;
inline std::pair<MessageSender, MessageReceiver> make_message_channel(
    size_t capacity = MESSAGE_CHANNEL_CAPACITY);

// Copyable; the copies together count as one sending side.
class MessageSender {
 public:
  MessageSender() = default;

  // Waits while the queue is full, without holding up the caller's stop request for long:
  // `on_stop` runs once if `stop` turns true while waiting (the wait then goes on, so nothing
  // already read is lost). False when the receiver is gone (the message is dropped).
  bool send(MqttMessage m, const std::atomic<bool>* stop = nullptr,
            const std::function<void()>& on_stop = {}) {
    if (!end_) return false;
    auto& ch = end_->ch;
    bool stop_seen = false;
    auto pause = std::chrono::microseconds(50);
    for (;;) {
      if (ch.is_closed()) return false;
      // One event-loop thread feeds each channel, so room seen here is still there below.
      if (ch.size() < ch.capacity()) return ch.try_send(std::move(m));
      if (stop && !stop_seen && stop->load()) {
        stop_seen = true;
        if (on_stop) on_stop();
      }
      std::this_thread::sleep_for(pause);
      pause = std::min<std::chrono::microseconds>(pause * 2, std::chrono::milliseconds(5));
    }
  }

  bool valid() const { return end_ != nullptr; }

 private:
  friend std::pair<MessageSender, MessageReceiver> make_message_channel(size_t);
  explicit MessageSender(std::shared_ptr<detail::ChannelEnd> e) : end_(std::move(e)) {}
  std::shared_ptr<detail::ChannelEnd> end_;
};

// Move-only: exactly one consumer per channel.
class MessageReceiver {
 public:
  MessageReceiver(MessageReceiver&&) noexcept = default;
  MessageReceiver& operator=(MessageReceiver&&) noexcept = default;
  MessageReceiver(const MessageReceiver&) = delete;
  MessageReceiver& operator=(const MessageReceiver&) = delete;

  // The next message; none once every sender is gone and the queue is drained. Cancellable.
  runtime::Task<std::optional<MqttMessage>> receive() { return end_->ch.receive(); }
  std::optional<MqttMessage> try_receive() { return end_->ch.try_receive(); }
  // True once no more messages can arrive (they may still be queued).
  bool closed() const { return end_->ch.is_closed(); }
  size_t queued() const { return end_->ch.size(); }

 private:
  friend std::pair<MessageSender, MessageReceiver> make_message_channel(size_t);
  explicit MessageReceiver(std::unique_ptr<detail::ChannelEnd> e) : end_(std::move(e)) {}
  std::unique_ptr<detail::ChannelEnd> end_;
};

inline std::pair<MessageSender, MessageReceiver> make_message_channel(size_t capacity) {
  runtime::Channel<MqttMessage> ch(capacity);
  return {MessageSender(std::make_shared<detail::ChannelEnd>(ch)),
          MessageReceiver(std::make_unique<detail::ChannelEnd>(ch))};
}

}  // namespace push
