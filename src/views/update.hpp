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
// view renders at most once per frame. The package comes from the services' installer, and the
// installation is its route (`updater::install`), run on the app runtime rather than in the
// page: leaving the page while it runs does not stop it, nor the process end that follows.
#include <cstdint>
#include <filesystem>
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

class Update : public SignedInPage {
 public:
  explicit Update(services::Services& services);

  // The actions behind the buttons (public for tests that drive them directly).
  void check();
  void download();
  void install();

 private:
  ui::Node content() override;
  void fail(std::string text, std::string message);

  ui::State<updater::UpdateState> state_{*this, {}};
  ui::State<std::optional<updater::VersionInfo>> offer_{*this, std::nullopt};
  ui::State<Progress> progress_{*this, {}};
  ui::State<std::string> message_{*this, {}};
};

}  // namespace views::update
