// Feeds arbitrary bytes as the JSON system report of installed applications.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "inventory/mac_tools/tool_collector.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  (void)inventory::mac_tools::applications_from_system_report(
      std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
