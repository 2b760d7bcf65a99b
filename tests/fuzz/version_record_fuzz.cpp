// Feeds arbitrary bytes to the reader of the service's version record: a record or an error,
// never a crash, hang or out-of-bounds read.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "updater/semver.hpp"
#include "updater/version.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto info =
      updater::parse_version_info(std::string_view(reinterpret_cast<const char*>(data), size));
  if (info) (void)updater::parse_semver(info->latest_version);
  return 0;
}
