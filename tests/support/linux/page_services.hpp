#pragma once
// Services for page and task tests: a service client of its own whose session file lives in a
// temporary folder and whose service address is a closed loopback port (tests that need a
// service point `client` at the simulator instead), its own event broadcast and push client, and
// quiet fakes for the push reconnect, the inventory (the software cache is the real file, in the
// test's folders), the external IP, the version check, notifications and the installer (no updater,
// no self-update), and a process end that only records its status. Tests replace any member of
// `services` before they open a page.
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "api/client.hpp"
#include "inventory/collector.hpp"
#include "push/client.hpp"
#include "push/notification_state.hpp"
#include "services/services.hpp"
#include "support/fake_installer.hpp"
#include "support/temp_folder.hpp"

namespace test_support {

// A computer with nothing to tell: empty collections, unknown ids.
class QuietCollector : public inventory::Collector {
 public:
  std::string platform() const override { return "linux"; }
  inventory::SystemInfo collect(bool) const override { return {}; }
  std::vector<inventory::MemoryModuleInfo> memory_modules() const override { return {}; }
  inventory::DeviceIds identity() const override { return {"Unknown", "Unknown"}; }
  std::vector<inventory::DiskInfo> disks() const override { return {}; }
  std::vector<inventory::SoftwareInfo> installed_software() const override { return {}; }
};

class PageServices {
 public:
  // `clock` is the session store's clock (seconds since the epoch).
  explicit PageServices(std::string base_url = {},
                        api::SessionManager::Clock clock = &api::SessionManager::system_now);

  // Stores a current session for `user_name` (remember-me: no expiry).
  void sign_in(const std::string& user_name = "王小明");

  // Notifications shown through `services.notify`, in order.
  std::vector<std::pair<std::string, std::string>> notes() const;
  void notes_clear();

  TempFolder folder;
  std::shared_ptr<api::SessionManager> session;
  std::unique_ptr<api::ApiClient> client;
  push::LazyEventChannel events;
  push::LazyMqttClient mqtt;
  std::atomic<bool> push_listener_started{false};
  QuietCollector collector;
  FakeInstaller installer;
  // The statuses `services.exit_process` was called with, on the runtime the test drives.
  std::vector<int> exits;
  services::Services services;

 private:
  mutable std::mutex notes_mu_;
  std::vector<std::pair<std::string, std::string>> notes_;
};

}  // namespace test_support
