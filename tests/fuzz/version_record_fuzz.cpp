// Feeds arbitrary bytes to the reader of the service's version record: a record or an error,
// never a crash, hang or out-of-bounds read; the record's texts are valid UTF-8 (bad bytes read as
// U+FFFD), and an error is in the client's own words.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "updater/semver.hpp"
#include "updater/version.hpp"
#include "util/text.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto info =
      updater::parse_version_info(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!info) {
    if (info.error().find("json.exception") != std::string::npos) std::abort();
    return 0;
  }
  (void)updater::parse_semver(info->latest_version);
  for (const auto* s :
       {&info->latest_version, &info->minimum_version, &info->release_notes, &info->release_date})
    if (!util::text::is_valid_utf8(*s)) std::abort();
  return 0;
}
