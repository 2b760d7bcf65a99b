#include "tasks/auto_update.hpp"

#include <cstdio>
#include <cstdlib>

#include "push/notification_state.hpp"
#include "updater/download.hpp"
#include "updater/texts.hpp"
#include "updater/version.hpp"
#include "util/log.hpp"

namespace tasks {
namespace {

using namespace std::chrono_literals;
namespace uc = updater;

void fill_defaults(AutoUpdateHooks& h) {
  if (!h.sleep) h.sleep = [](std::chrono::milliseconds d) { return runtime::sleep_for(d); };
  if (!h.exit_process)
    h.exit_process = [](int status) {
      // Other threads are still running: leave without running static destructors under them.
      std::fflush(nullptr);
      std::_Exit(status);
    };
}

bool updater_available(const AutoUpdateHooks& h) {
  return h.self_update.executable ? uc::is_updater_available_for(*h.self_update.executable)
                                  : uc::is_updater_available();
}

tl::expected<void, uc::UpdateError> start_updater(const AutoUpdateHooks& h,
                                                  const std::filesystem::path& package,
                                                  const std::string& version) {
  return h.self_update.executable
             ? uc::launch_updater_for(*h.self_update.executable, package, version)
             : uc::launch_updater(package, version);
}

}  // namespace

runtime::Task<void> auto_update(AutoUpdateHooks hooks) {
  fill_defaults(hooks);
  co_await hooks.sleep(5000ms);

  tl::expected<std::optional<uc::VersionInfo>, uc::UpdateError> offer;
  if (hooks.base_url)
    offer = co_await uc::check_for_updates_from(*hooks.base_url);
  else
    offer = co_await uc::check_for_updates();
  if (!offer) util::log::debug("automatic update: check failed: " + offer.error().display());
  if (!offer || !*offer) co_return;
  const uc::VersionInfo info = **offer;

  auto package = co_await uc::download_update(info, std::nullopt, hooks.platform);
  if (!package) {
    util::log::warn("automatic update: download failed: " + package.error().display());
    co_return;
  }

  // The swap script replaces a macOS bundle; elsewhere only the updater route exists. Without a
  // route nothing is announced: the client keeps running as it is.
  const bool use_updater = updater_available(hooks);
  if (!use_updater && hooks.platform != "macos") {
    util::log::info("automatic update: version " + info.latest_version +
                    " downloaded, but no updater is installed to apply it");
    co_return;
  }

  co_await hooks.sleep(1500ms);
  tl::expected<void, uc::UpdateError> started;
  if (use_updater) started = start_updater(hooks, *package, info.latest_version);
  if (!use_updater || !started) {
    if (!started) util::log::warn("automatic update: updater failed: " + started.error().display());
    if (hooks.platform == "macos") {
      auto self_update = hooks.self_update;
      self_update.platform = hooks.platform;
      started = co_await uc::perform_macos_self_update(*package, std::move(self_update));
    }
  }
  if (!started) {
    // A package that cannot be installed is not reused: the next start downloads anew instead of
    // ending itself over the same file again.
    util::log::error("automatic update: installation failed: " + started.error().display());
    std::error_code ec;
    std::filesystem::remove(*package, ec);
    co_return;
  }

  // Announced only once the replacement is on its way.
  hooks.notify(uc::texts::AUTO_UPDATE_TITLE, uc::texts::AUTO_UPDATE_BODY_PREFIX +
                                                 info.latest_version +
                                                 uc::texts::AUTO_UPDATE_BODY_SUFFIX);
  co_await hooks.sleep(500ms);
  hooks.exit_process(0);
}

}  // namespace tasks
