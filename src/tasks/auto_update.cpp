#include "tasks/auto_update.hpp"

#include <chrono>
#include <filesystem>
#include <functional>
#include <system_error>

#include "updater/installer.hpp"
#include "updater/texts.hpp"
#include "util/log.hpp"

namespace tasks {

using namespace std::chrono_literals;

namespace {

using Sleep = std::function<runtime::Task<void>(std::chrono::steady_clock::duration)>;

// The notice is shown this long before the usual wait that ends the process: about 2 s in all,
// time to read it.
constexpr std::chrono::milliseconds NOTICE_LEAD{1500};

runtime::Task<void> after_the_notice(Sleep sleep, std::chrono::steady_clock::duration exit_delay) {
  co_await sleep(NOTICE_LEAD);
  co_await sleep(exit_delay);
}

}  // namespace

runtime::Task<void> auto_update(services::Services& services) {
  co_await services.sleep(5000ms);

  auto offer = co_await services.check_for_updates();
  if (!offer) util::log::debug("automatic update: check failed: " + offer.error().display());
  if (!offer || !*offer) co_return;
  const updater::VersionInfo info = **offer;

  updater::Installer& installer = *services.installer;
  auto package = co_await installer.download(info, std::nullopt);
  if (!package) {
    util::log::warn("automatic update: download failed: " + package.error().display());
    co_return;
  }

  // Announced only once the replacement is on its way; the end then waits for the notice too.
  auto announce = [&services, version = info.latest_version] {
    services.notify(updater::texts::AUTO_UPDATE_TITLE, updater::texts::AUTO_UPDATE_BODY_PREFIX +
                                                           version +
                                                           updater::texts::AUTO_UPDATE_BODY_SUFFIX);
  };
  auto wait_after_notice = [sleep = services.sleep](std::chrono::steady_clock::duration d) {
    return after_the_notice(sleep, d);
  };
  updater::ProcessEnd end{std::move(wait_after_notice), services.exit_process};
  auto installed = co_await updater::install(installer, *package, info.latest_version,
                                             std::move(end), std::move(announce));
  if (installed) co_return;

  const updater::InstallFailure& failure = installed.error();
  if (failure.step == updater::InstallFailure::Step::NoRoute) {
    // Nothing to install it with: the client keeps running as it is, the package stays.
    util::log::info("automatic update: version " + info.latest_version +
                    " downloaded, but no updater is installed to apply it");
    co_return;
  }
  if (failure.error.kind == updater::UpdateError::Kind::NotReplaceable) {
    // The package is fine; the client stays as it is until its bundle can be replaced (moved out
    // of translocation, or its folder made writable), and the next start tries the same package.
    util::log::warn(
        "automatic update: version " + info.latest_version +
        " downloaded, but the installed client cannot be replaced: " + failure.error.display());
    co_return;
  }
  // A package that cannot be installed is not reused: the next start downloads anew instead of
  // ending itself over the same file again.
  util::log::error("automatic update: installation failed: " + failure.error.display());
  std::error_code ec;
  std::filesystem::remove(*package, ec);
}

}  // namespace tasks
