#include "updater/signature.hpp"

#include <chrono>
#include <vector>

#include "util/log.hpp"
#include "util/process.hpp"
#include "util/text.hpp"

namespace updater {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view TEAM_KEY = "TeamIdentifier=";

tl::expected<util::process::Finished, std::string> run_codesign(std::vector<std::string> args) {
  args.insert(args.begin(), "codesign");
  util::process::Options o;
  o.capture_output = true;
  o.error_to_output = true;                      // codesign reports on standard error
  o.limits.deadline = std::chrono::minutes(10);  // --deep reads every nested binary
  return util::process::run(args, o);
}

tl::expected<void, UpdateError> refuse(const std::string& why) {
  util::log::warn("self-update: new bundle refused: " + why);
  return tl::unexpected(UpdateError::checksum_mismatch());
}

// Apple's Team IDs are ten characters, upper-case letters and digits. Checking the form also
// keeps anything but an identifier out of the requirement text.
bool is_team_id(std::string_view s) {
  if (s.size() != 10) return false;
  for (char c : s)
    if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
  return true;
}

}  // namespace

bool is_development_build() {
#if defined(KORVANE_DEVELOPMENT_BUILD) && KORVANE_DEVELOPMENT_BUILD
  return true;
#else
  return false;
#endif
}

std::optional<std::string> team_identifier_in(std::string_view codesign_display) {
  std::optional<std::string> found;
  int lines = 0;
  for (auto& line : util::text::split(codesign_display, '\n')) {
    std::string_view l = line;
    if (!l.empty() && l.back() == '\r') l.remove_suffix(1);
    if (l.substr(0, TEAM_KEY.size()) != TEAM_KEY) continue;
    // Two such lines: one of them came from a name inside the bundle, and nothing says which.
    if (++lines > 1) return std::nullopt;
    std::string_view team = l.substr(TEAM_KEY.size());
    if (is_team_id(team)) found = std::string(team);
  }
  return found;
}

std::string team_requirement(std::string_view team) {
  return "anchor apple generic and certificate leaf[subject.OU] = \"" + std::string(team) + "\"";
}

tl::expected<void, UpdateError> check_bundle_signature(const fs::path& running,
                                                       const fs::path& candidate,
                                                       const SignaturePolicy& policy) {
  auto own = run_codesign({"-dv", running.string()});
  if (!own) return refuse("codesign could not run: " + own.error());
  // A running bundle whose signature cannot be read has no Team ID either.
  auto own_team = own->success() ? team_identifier_in(own->output) : std::nullopt;

  std::vector<std::string> verify{"--verify", "--deep", "--strict"};
  if (own_team) {
    // "-R=" takes the requirement as text; the new bundle must meet it besides verifying.
    verify.push_back("-R=" + team_requirement(*own_team));
  } else if (!policy.development_build) {
    return refuse("the running bundle's Team ID cannot be read, so no new bundle can be matched");
  } else {
    util::log::info(
        "self-update: the running bundle has no Team ID (development build); "
        "the new bundle is only verified");
  }
  verify.push_back(candidate.string());
  auto verified = run_codesign(verify);
  if (!verified) return refuse("codesign could not run: " + verified.error());
  if (!verified->success())
    return refuse((own_team ? "signature does not verify or is not of team " + *own_team + ": "
                            : std::string("signature does not verify: ")) +
                  std::string(util::text::trim(verified->output)));
  return {};
}

}  // namespace updater
