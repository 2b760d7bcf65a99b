#pragma once
// The update page ("/update"): checks the service for a newer client, downloads it with a live
// progress bar and installs it, which ends this process. It drives updater::UpdateState:
//
//   Idle/UpToDate/Error --check--> Checking --> UpToDate | UpdateAvailable | Error
//   UpdateAvailable --download--> Downloading --> Downloaded | Error
//   Downloaded --install--> Installing --> (process ends) | Error
//
// The offer (and its release notes) is replaced only by a later check that finds a version.
// Progress messages arrive per chunk; the page keeps only the latest of those waiting and the
// view renders at most once per frame. Installation and the process end go through `UpdateHooks`
// so tests run them without ending the test process.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "services/services.hpp"
#include "updater/download.hpp"
#include "updater/update_error.hpp"
#include "updater/version.hpp"
#include "views/signed_in_page.hpp"

namespace views::update {

struct Progress {
  float percent = 0;
  uint64_t downloaded = 0;
  uint64_t total = 0;
  bool operator==(const Progress&) const = default;
};

using DownloadResult = tl::expected<std::filesystem::path, updater::UpdateError>;
using InstallResult = tl::expected<void, updater::UpdateError>;

// The page's contact points with the updater and the process; empty members take the real ones.
struct UpdateHooks {
  // The platform whose package is downloaded and shown in the "平台" tile.
  std::string platform = util::settings::platform_key();
  // Downloads the offer's package, sending progress on the channel and closing it at the end.
  std::function<runtime::Task<DownloadResult>(updater::VersionInfo, updater::ProgressChannel)>
      download;
  std::function<bool()> is_updater_available;
  // Blocking: starts the updater with the package and the version.
  std::function<InstallResult(const std::filesystem::path&, const std::string&)> launch_updater;
  std::function<runtime::Task<InstallResult>(std::filesystem::path)> self_update;
  std::function<runtime::Task<void>(std::chrono::milliseconds)> sleep;
  // Ends the process with this status (default: at once, without static destructors).
  std::function<void(int)> exit_process;
};

class Update : public SignedInPage {
 public:
  explicit Update(services::Services& services, UpdateHooks hooks = {});

  // The actions behind the buttons (public for tests that drive them directly).
  void check();
  void download();
  void install();

 private:
  ui::Node content() override;
  void fail(std::string text, std::string message);

  UpdateHooks hooks_;
  ui::State<updater::UpdateState> state_{*this, {}};
  ui::State<std::optional<updater::VersionInfo>> offer_{*this, std::nullopt};
  ui::State<Progress> progress_{*this, {}};
  ui::State<std::string> message_{*this, {}};
};

}  // namespace views::update
