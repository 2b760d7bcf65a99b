#pragma once
// Semantic Versioning 2.0.0: strict parsing and precedence, with build metadata as the last
// tie-break so that two different builds of one version still have an order.
#include <compare>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

namespace updater {

struct SemVer {
  uint64_t major = 0;
  uint64_t minor = 0;
  uint64_t patch = 0;
  std::vector<std::string> pre;    // pre-release identifiers, empty when none
  std::vector<std::string> build;  // build-metadata identifiers, empty when none

  std::string to_string() const;
};

// Parses exactly MAJOR.MINOR.PATCH[-PRE][+BUILD]; no blanks, no leading zeros in numbers. The error
// is a short description of the fault.
tl::expected<SemVer, std::string> parse_semver(std::string_view text);

// Precedence: core numbers, then pre-release (none ranks above any), then build metadata (none
// ranks below any), identifiers compared one by one, numeric below alphanumeric.
std::strong_ordering compare(const SemVer& a, const SemVer& b);

inline bool operator==(const SemVer& a, const SemVer& b) {
  return compare(a, b) == 0;
}
inline std::strong_ordering operator<=>(const SemVer& a, const SemVer& b) {
  return compare(a, b);
}

}  // namespace updater
