// Feeds arbitrary bytes to the reader of the stored session file (it may have been edited or
// cut short on disk): a session or an error, never a crash.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "api/session.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto s = api::parse_session_data(std::string_view(reinterpret_cast<const char*>(data), size));
  if (s) (void)api::serialize_session_data(*s);
  return 0;
}
