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

}  // namespace

std::optional<std::string> team_identifier_in(std::string_view codesign_display) {
  for (auto& line : util::text::split(codesign_display, '\n')) {
    std::string_view l = line;
    if (!l.empty() && l.back() == '\r') l.remove_suffix(1);
    if (l.substr(0, TEAM_KEY.size()) != TEAM_KEY) continue;
    std::string_view team = l.substr(TEAM_KEY.size());
    if (team.empty() || team == "not set") return std::nullopt;
    return std::string(team);
  }
  return std::nullopt;
}

tl::expected<void, UpdateError> check_bundle_signature(const fs::path& running,
                                                       const fs::path& candidate) {
  auto verified = run_codesign({"--verify", "--deep", "--strict", candidate.string()});
  if (!verified) return refuse("codesign could not run: " + verified.error());
  if (!verified->success())
    return refuse("signature does not verify: " + std::string(util::text::trim(verified->output)));

  // A running bundle whose signature cannot be read has no Team ID either.
  auto own = run_codesign({"-dv", running.string()});
  if (!own) return refuse("codesign could not run: " + own.error());
  auto own_team = own->success() ? team_identifier_in(own->output) : std::nullopt;
  if (!own_team) {
    util::log::info(
        "self-update: the running bundle has no Team ID (development build); "
        "the new bundle's Team ID is not compared");
    return {};
  }

  auto theirs = run_codesign({"-dv", candidate.string()});
  if (!theirs) return refuse("codesign could not run: " + theirs.error());
  auto their_team = theirs->success() ? team_identifier_in(theirs->output) : std::nullopt;
  if (their_team != own_team)
    return refuse("Team ID " + their_team.value_or("(none)") + ", expected " + *own_team);
  return {};
}

}  // namespace updater
