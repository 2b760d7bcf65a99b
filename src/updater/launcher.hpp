#pragma once
// Replacing the running client with a verified package: either through the separate `updater`
// executable installed beside it, or (macOS) by unpacking the bundle and leaving a small script
// that swaps the bundles once this process has ended and opens the new one.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

#include "runtime/runtime.hpp"
#include "updater/signature.hpp"
#include "updater/update_error.hpp"
#include "util/settings.hpp"

namespace updater {

// The running executable's path.
tl::expected<std::filesystem::path, UpdateError> current_executable();

// The bundle (…/Name.app) when the executable sits in one, else the executable's folder.
tl::expected<std::filesystem::path, UpdateError> get_app_install_dir();
tl::expected<std::filesystem::path, UpdateError> get_app_install_dir_for(
    const std::filesystem::path& executable);

// The first existing of E/updater, E/bin/updater, E/../Resources/bin/updater (E: the executable's
// folder).
tl::expected<std::filesystem::path, UpdateError> get_updater_path();
tl::expected<std::filesystem::path, UpdateError> get_updater_path_for(
    const std::filesystem::path& executable);

bool is_updater_available();
bool is_updater_available_for(const std::filesystem::path& executable);

// The updater's command line after the program itself.
std::vector<std::string> updater_arguments(const std::string& package, const std::string& target,
                                           long pid, const std::string& version);

// Starts the updater with the package and does not wait for it.
tl::expected<void, UpdateError> launch_updater(const std::filesystem::path& package,
                                               const std::string& version);
tl::expected<void, UpdateError> launch_updater_for(const std::filesystem::path& executable,
                                                   const std::filesystem::path& package,
                                                   const std::string& version);

// The swap script deletes its target, so only a folder ending in ".app" that holds the executable
// (none: the running one) is accepted; anything else is `LaunchFailed` with the target named.
tl::expected<void, UpdateError> check_install_target(
    const std::filesystem::path& target,
    std::optional<std::filesystem::path> executable = std::nullopt);

// The tools the swap script calls, by absolute path.
struct SwapScriptTools {
  std::string rm = "/bin/rm";
  std::string mv = "/bin/mv";
  std::string xattr = "/usr/bin/xattr";
  std::string open = "/usr/bin/open";
};

// The swap script. The install target and the new bundle arrive as its first and second argument,
// never as part of its text, so no character in them can change what it does.
std::string build_swap_script(const SwapScriptTools& tools = {});

// The /bin/bash command line (after "-c") that starts the script detached; the script path, the
// target and the bundle follow it as separate arguments.
std::vector<std::string> swap_script_launch_argv(const std::string& script,
                                                 const std::string& target,
                                                 const std::string& bundle);

struct SelfUpdateOptions {
  // Only a macOS bundle is swapped this way; any other key is refused before anything is touched.
  std::string platform = util::settings::platform_key();
  // The executable whose install target is replaced; none: the running one.
  std::optional<std::filesystem::path> executable;
  SwapScriptTools tools;
  SignaturePolicy signature;
};

// Unpacks the package, checks the new bundle's signature against the running one's
// (`check_bundle_signature`) and starts the swap script in the background. On success the caller
// must end the process; on any failure nothing has been swapped or started.
runtime::Task<tl::expected<void, UpdateError>> perform_macos_self_update(
    std::filesystem::path package, SelfUpdateOptions options = {});
// The same, blocking.
tl::expected<void, UpdateError> perform_macos_self_update_blocking(
    const std::filesystem::path& package, const SelfUpdateOptions& options = {});

}  // namespace updater
