// Feeds arbitrary bytes to the push message reader: it must return a message or an error, never
// crash, hang or read out of bounds. The same bytes also go through the client's intake of a
// publish, padded past the packet cap on some inputs: an oversized packet is dropped unread, and
// one within the cap reads exactly as the reader alone reads it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "push/message.hpp"

namespace {

constexpr size_t MAX_PACKET_BYTES = 10240;  // the client's cap (push/client.hpp)

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  auto m = push::read_mqtt_message(bytes);
  if (m) (void)push::kind_name(*m);

  // The first byte picks the QoS and how far white space after the document pads the payload:
  // from nothing to well past the cap, around its edge most of all.
  if (size == 0) return 0;
  const int qos = data[0] & 1;
  const size_t steps = data[0] >> 1;
  const std::string_view topic = "broadcast/all";
  std::string payload(bytes.substr(1));
  const size_t base = push::publish_packet_size(topic, qos, payload.size());
  if (steps > 0 && base < MAX_PACKET_BYTES + 64) {
    size_t target = MAX_PACKET_BYTES - 64 + steps;  // up to the cap + 63
    if (target > base) payload.append(target - base, ' ');
  }
  auto taken = push::take_publish(topic, qos, payload, MAX_PACKET_BYTES);
  const bool oversized = push::publish_packet_size(topic, qos, payload.size()) > MAX_PACKET_BYTES;
  if (oversized) {
    if (taken || taken.error() != push::PublishDrop::Oversized) __builtin_trap();
  } else {
    auto read = push::read_mqtt_message(payload);
    if (taken.has_value() != read.has_value()) __builtin_trap();
    if (!taken && taken.error() != push::PublishDrop::Unreadable) __builtin_trap();
  }
  return 0;
}
