#include "updater/installer.hpp"

#include <cstdio>
#include <cstdlib>
#include <utility>

#include "updater/texts.hpp"
#include "util/log.hpp"
#include "util/process.hpp"

namespace updater {
namespace fs = std::filesystem;

namespace {

// Every platform: the updater installed beside the client, and no way without it.
class UpdaterInstaller : public Installer {
 public:
  UpdaterInstaller(std::string platform, InstallerOptions options)
      : platform_(std::move(platform)), options_(std::move(options)) {}

  const std::string& platform() const override { return platform_; }

  runtime::Task<tl::expected<fs::path, UpdateError>> download(
      VersionInfo info, std::optional<ProgressChannel> progress) override {
    return download_update(std::move(info), std::move(progress), platform_);
  }

  bool updater_available() override {
    return options_.executable ? is_updater_available_for(*options_.executable)
                               : is_updater_available();
  }

  tl::expected<void, UpdateError> start_updater(const fs::path& package,
                                                const std::string& version) override {
    return options_.executable ? launch_updater_for(*options_.executable, package, version)
                               : launch_updater(package, version);
  }

  bool has_self_update() const override { return false; }

  tl::expected<void, UpdateError> self_update(const fs::path&) override {
    return tl::unexpected(UpdateError::unsupported_platform());
  }

 protected:
  const InstallerOptions& options() const { return options_; }

 private:
  std::string platform_;
  InstallerOptions options_;
};

// macOS: without the updater, the bundle is unpacked and swapped by a script after the end.
class BundleInstaller final : public UpdaterInstaller {
 public:
  using UpdaterInstaller::UpdaterInstaller;

  bool has_self_update() const override { return true; }

  tl::expected<void, UpdateError> self_update(const fs::path& package) override {
    SelfUpdateOptions self;
    self.platform = platform();
    self.executable = options().executable;
    self.tools = options().tools;
    self.signature = options().signature;
    return perform_macos_self_update_blocking(package, self);
  }
};

// The blocking part of the route: the updater when it is there, else the self-update.
InstallOutcome start_route(Installer& installer, const fs::path& package,
                           const std::string& version) {
  std::optional<InstallFailure> updater_failure;
  if (installer.updater_available()) {
    // Looked at again right before the start: it may have vanished since.
    if (!installer.updater_available()) {
      updater_failure = InstallFailure{InstallFailure::Step::UpdaterGone,
                                       UpdateError::launch_failed(texts::UPDATER_NOT_FOUND)};
    } else if (auto started = installer.start_updater(package, version); started) {
      return {};
    } else {
      updater_failure = InstallFailure{InstallFailure::Step::Updater, started.error()};
    }
    util::log::warn("installation: updater: " + updater_failure->error.display());
  }
  if (!installer.has_self_update()) {
    if (updater_failure) return tl::unexpected(*updater_failure);
    return tl::unexpected(
        InstallFailure{InstallFailure::Step::NoRoute, UpdateError::unsupported_platform()});
  }
  if (auto swapped = installer.self_update(package); !swapped)
    return tl::unexpected(InstallFailure{InstallFailure::Step::SelfUpdate, swapped.error()});
  return {};
}

}  // namespace

std::unique_ptr<Installer> make_installer(std::string platform, InstallerOptions options) {
  if (platform == "macos")
    return std::make_unique<BundleInstaller>(std::move(platform), std::move(options));
  return std::make_unique<UpdaterInstaller>(std::move(platform), std::move(options));
}

runtime::Task<InstallOutcome> install(Installer& installer, fs::path package, std::string version,
                                      ProcessEnd end, std::function<void()> on_started) {
  auto start = [&installer, package, version] { return start_route(installer, package, version); };
  InstallOutcome started = co_await runtime::run_blocking(std::move(start));
  if (!started) co_return started;

  util::log::info("installation started for version " + version + "; the client ends shortly");
  if (on_started) on_started();
  co_await end.sleep(EXIT_DELAY);
  end.exit_process(0);
  co_return InstallOutcome{};
}

void end_process_now(int status) {
  util::process::end_running_groups();  // no tool of ours outlives the client
  std::fflush(nullptr);
  std::_Exit(status);
}

}  // namespace updater
