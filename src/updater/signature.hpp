#pragma once
// The code signature of a new bundle, checked before it replaces the running one: it must verify
// (`codesign --verify --deep --strict`) and carry the running bundle's Team ID. A running bundle
// without a Team ID (a development build) has nothing to compare with: only the verification
// counts then. Runs `codesign` through the search path, so it is tested with a stand-in.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

#include "updater/update_error.hpp"

namespace updater {

// The Team ID in what `codesign -dv` prints ("TeamIdentifier=..."); none when the line is
// missing or says "not set" (unsigned or ad hoc).
std::optional<std::string> team_identifier_in(std::string_view codesign_display);

// Blocking. Success: `candidate` may replace `running`. Any refusal, including a `codesign` that
// cannot be started, is the self-update's text for a package that is not the published one
// (`ChecksumMismatch`); the reason goes to the log.
tl::expected<void, UpdateError> check_bundle_signature(const std::filesystem::path& running,
                                                       const std::filesystem::path& candidate);

}  // namespace updater
