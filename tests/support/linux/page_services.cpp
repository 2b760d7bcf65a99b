#include "support/linux/page_services.hpp"

#include "services/software.hpp"
#include "support/client_deps.hpp"
#include "support/linux/devservice.hpp"
#include "util/paths.hpp"
#include "util/settings.hpp"

namespace test_support {

PageServices::PageServices(std::string base_url, api::SessionManager::Clock clock)
    : session(
          std::make_shared<api::SessionManager>(folder.path() / "session.json", std::move(clock))),
      client(std::make_unique<api::ApiClient>(
          api::ApiClient::Options{base_url.empty() ? closed_loopback_url() : std::move(base_url),
                                  session, test_support::offline_client_deps()})) {
  services.api = client.get();
  services.mqtt = &mqtt;
  // Quiet, as the offline client's sign-in hook: a test that drives a broker sets its own.
  services.reconnect_push = []() -> runtime::Task<void> { co_return; };
  services.push_health = [this] { return mqtt.health(); };
  services.events = &events;
  services.push_listener_started = &push_listener_started;
  services.collect_system_info = [] { return inventory::SystemInfo{}; };
  services.inventory_snapshot = [] { return services::Inventory{}; };
  // The cache file follows the test's temporary folders.
  services.software = services::software_of(collector);
  services.external_ip = []() -> runtime::Task<std::optional<std::string>> {
    co_return std::nullopt;
  };
  services.check_for_updates = []() -> runtime::Task<services::UpdateCheck> {
    co_return std::optional<updater::VersionInfo>{};
  };
  services.notify = [this](const std::string& title, const std::string& body) {
    std::lock_guard lock(notes_mu_);
    notes_.emplace_back(title, body);
  };
  services.platform = util::settings::platform_key();
  services.config_dir = [] { return util::paths::config_dir(); };
  services.now = services::local_now;
  services.sleep = [](std::chrono::steady_clock::duration d) { return runtime::sleep_for(d); };
  services.installer = &installer;
  services.exit_process = [this](int status) { exits.push_back(status); };
}

void PageServices::sign_in(const std::string& user_name) {
  (void)session->save_session("tal-session=abc", user_name, "device-1", true);
}

std::vector<std::pair<std::string, std::string>> PageServices::notes() const {
  std::lock_guard lock(notes_mu_);
  return notes_;
}

}  // namespace test_support

namespace test_support {

void PageServices::notes_clear() {
  std::lock_guard lock(notes_mu_);
  notes_.clear();
}

}  // namespace test_support
