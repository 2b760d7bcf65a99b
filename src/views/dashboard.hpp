#pragma once
// The dashboard, the first page a signed-in user sees: the computer's inventory in four cards and
// three tables, a one-time check for a newer client version, and the watch for forced sign-outs.
// Its frame (the sidebar) is in views/sidebar.hpp.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <tl/expected.hpp>

#include "api/client.hpp"
#include "runtime/runtime.hpp"
#include "system_info/system_info.hpp"
#include "ui/component.hpp"
#include "updater_client/version.hpp"

namespace views::dashboard {

struct Inventory {
  system_info::SystemInfo info;
  std::vector<system_info::MemoryModuleInfo> modules;
};

using UpdateCheckResult =
    tl::expected<std::optional<updater_client::VersionInfo>, updater_client::UpdateError>;

// Where the page gets its data; every member left empty takes the process-wide default.
struct DashboardSources {
  // The service client (session, sign-out, the base address of the version check).
  api::ApiClient* client = nullptr;
  // Blocking: runs on the blocking pool. Default: the once-per-process inventory snapshot and
  // the memory-module snapshot.
  std::function<Inventory()> load_inventory;
  // Default: the first what-is-my-IP service of the build settings.
  std::function<runtime::Task<std::optional<std::string>>()> external_ip;
  // Default: the version check against the client's service.
  std::function<runtime::Task<UpdateCheckResult>()> check_updates;
  // Called on the page's loop once the inventory load has ended and its result is stored
  // (tests wait for it before they tear their loop down).
  std::function<void()> on_inventory_loaded;
};

// The text shown for the external IP: the first service's reply body as it stands, none when
// the request fails, nothing answers or the body is not text. No session cookie of the service
// is involved (a plain request to another host).
runtime::Task<std::optional<std::string>> lookup_external_ip(std::string url);

class Dashboard : public ui::Component {
 public:
  explicit Dashboard(DashboardSources sources = {});
  ~Dashboard() override;

  ui::Node render() override;
  void mounted() override;

 private:
  ui::Node content();
  void start_inventory_and_ip();
  void start_update_check();
  void start_forced_logout_watch();
  void logout();

  DashboardSources sources_;
  api::ApiClient& client_;
  bool redirected_ = false;

  ui::State<Inventory> inventory_{*this, {}};
  ui::State<bool> load_started_{*this, false};
  ui::State<bool> update_check_started_{*this, false};
  ui::State<std::string> external_ip_;
  ui::State<bool> update_available_{*this, false};
  ui::State<std::string> latest_version_{*this, {}};
  ui::State<bool> update_mandatory_{*this, false};
  ui::State<bool> signing_out_{*this, false};
};

}  // namespace views::dashboard
