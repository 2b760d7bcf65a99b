// Feeds arbitrary bytes to the push message reader: it must return a message or an error, never
// crash, hang or read out of bounds.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "push/message.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto m = push::read_mqtt_message(std::string_view(reinterpret_cast<const char*>(data), size));
  if (m) (void)push::kind_name(*m);
  return 0;
}
