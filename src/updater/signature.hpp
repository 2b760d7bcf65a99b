#pragma once
// The code signature of a new bundle, checked before it replaces the running one: it must verify
// (`codesign --verify --deep --strict`) against a designated requirement naming the running
// bundle's Team ID, so that only the provider's Developer ID can publish an update. The Team ID
// is read from the running bundle's own signature; a release build that cannot read it refuses
// every update, and only a development build (ad hoc signed, built with
// KORVANE_DEVELOPMENT_BUILD) accepts a bundle that merely verifies. Runs `codesign` through the
// search path, so it is tested with a stand-in.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

#include "updater/update_error.hpp"

namespace updater {

// Whether this build was made as a development build (the KORVANE_DEVELOPMENT_BUILD build
// setting, off for every build given to customers).
bool is_development_build();

// The Team ID in what `codesign -dv` prints: the one line that is exactly
// "TeamIdentifier=<ten upper-case letters or digits>". None when that line is missing, says
// "not set" (unsigned or ad hoc), holds anything else, or appears more than once.
std::optional<std::string> team_identifier_in(std::string_view codesign_display);

// The designated requirement a bundle of `team` meets: signed through Apple's certificate chain
// with a leaf certificate issued to that team. `team` must be a Team ID as above.
std::string team_requirement(std::string_view team);

struct SignaturePolicy {
  // A running bundle without a readable Team ID: refuse (release) or only verify (development).
  bool development_build = is_development_build();
};

// Blocking. Success: `candidate` may replace `running`. Any refusal, including a `codesign` that
// cannot be started, is the self-update's text for a package that is not the published one
// (`ChecksumMismatch`); the reason goes to the log.
tl::expected<void, UpdateError> check_bundle_signature(const std::filesystem::path& running,
                                                       const std::filesystem::path& candidate,
                                                       const SignaturePolicy& policy = {});

}  // namespace updater
