#pragma once
// The platform's update route as one object, chosen once per platform key by `make_installer`
// (by whoever builds Services: `main`, or a test): which package it fetches, whether the separate
// updater is installed beside the client, how to start it, and the platform's own self-update (the
// bundle swap on macOS; none elsewhere).
//
// `install` is the one installation route, shared by the update page and the automatic update:
//
//   updater there? --yes--> still there? --yes--> start it --ok--> started
//        |                       |no                    |failed
//        no                      +----------+-----------+
//        |                                  v
//        +-------------------> the platform's self-update --ok--> started
//                                  (none on this platform: the updater's failure, or NoRoute)
//
//   started --> on_started() --> wait 500 ms --> exit_process(0)
//
// The blocking steps run on the blocking pool; the rest on the caller's executor. A failure is
// answered and the process goes on. Run it in a scope that outlives whatever started it: once
// an updater or swap script waits for this process to end, the end must come.
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <tl/expected.hpp>

#include "runtime/runtime.hpp"
#include "updater/download.hpp"
#include "updater/launcher.hpp"
#include "updater/update_error.hpp"
#include "updater/version.hpp"
#include "util/settings.hpp"

namespace updater {

class Installer {
 public:
  virtual ~Installer() = default;

  // The platform key whose package is fetched and installed.
  virtual const std::string& platform() const = 0;
  // Downloads and verifies this platform's package (see `download_update`).
  virtual runtime::Task<tl::expected<std::filesystem::path, UpdateError>> download(
      VersionInfo info, std::optional<ProgressChannel> progress) = 0;

  // Blocking: true when the separate updater is installed beside the client.
  virtual bool updater_available() = 0;
  // Blocking: starts the updater with the package and its version; does not wait for it.
  virtual tl::expected<void, UpdateError> start_updater(const std::filesystem::path& package,
                                                        const std::string& version) = 0;
  // Whether this platform can replace the client without the updater.
  virtual bool has_self_update() const = 0;
  // Blocking: the platform's self-update; on success the process must end.
  virtual tl::expected<void, UpdateError> self_update(const std::filesystem::path& package) = 0;
};

// Whose updater and install target are used, and the swap script's tools (tests).
struct InstallerOptions {
  // The client whose updater and install target are used; none: the running one.
  std::optional<std::filesystem::path> executable;
  SwapScriptTools tools;
  SignaturePolicy signature;
};

// The installer of `platform`: "macos" has the bundle swap as its self-update; every other key
// only the updater.
std::unique_ptr<Installer> make_installer(std::string platform = util::settings::platform_key(),
                                          InstallerOptions options = {});

// How the process ends after a started installation: Services' sleep and exit in the client.
struct ProcessEnd {
  std::function<runtime::Task<void>(std::chrono::steady_clock::duration)> sleep;
  std::function<void(int status)> exit_process;
};

// The wait between a started installation and the process end.
inline constexpr std::chrono::milliseconds EXIT_DELAY{500};

struct InstallFailure {
  enum class Step {
    NoRoute,      // no updater and no self-update on this platform: nothing was touched
    UpdaterGone,  // the updater was there at the first look and gone at the second
    Updater,      // the updater could not be started
    SelfUpdate,   // the self-update failed
  };
  Step step = Step::NoRoute;
  UpdateError error;
};

using InstallOutcome = tl::expected<void, InstallFailure>;

// Runs the route above for the package of `version`. After a successful start `on_started` runs
// (when given), then the wait and `exit_process(0)`; when that returns (tests), so does this.
runtime::Task<InstallOutcome> install(Installer& installer, std::filesystem::path package,
                                      std::string version, ProcessEnd end,
                                      std::function<void()> on_started = {});

// The real process end: ends the tools still running, flushes the standard streams and leaves at
// once, without running static destructors under the threads that still run.
[[noreturn]] void end_process_now(int status);

}  // namespace updater
