#include "views/dashboard.hpp"

#include <utility>

#include "util/log.hpp"
#include "views/dashboard_parts.hpp"
#include "views/dashboard_rules.hpp"
#include "views/texts.hpp"

namespace views::dashboard {

Dashboard::Dashboard(services::Services& services, std::function<void()> on_inventory_loaded)
    : SignedInPage(Route::Dashboard, services),
      on_inventory_loaded_(std::move(on_inventory_loaded)),
      external_ip_(*this, texts::LOADING) {}

Dashboard::~Dashboard() = default;

void Dashboard::start() {
  start_inventory_and_ip();
  start_update_check();
}

void Dashboard::start_inventory_and_ip() {
  if (load_started_.get()) return;
  load_started_.set(true);

  // Captures copies and not the page, so the task does not depend on the page's members while it
  // runs.
  auto load = [snapshot = services().inventory_snapshot,
               loaded = on_inventory_loaded_]() -> runtime::Task<Inventory> {
    // Told after the page has stored the result (a post runs after the completion below),
    // and also when the page was left meanwhile.
    auto ex = co_await runtime::asio::this_coro::executor;
    auto tell = [&] {
      if (loaded) runtime::asio::post(ex, loaded);
    };
    try {
      auto inventory = co_await runtime::run_blocking(snapshot);
      tell();
      co_return inventory;
    } catch (...) {
      tell();
      throw;
    }
  };
  run(std::move(load), [this](ui::Outcome<Inventory> loaded) {
    if (!loaded) util::log::warn("inventory for the dashboard failed: " + loaded.error());
    // A failed collection leaves the placeholders.
    inventory_.set(loaded ? std::move(*loaded) : Inventory{});
  });

  run(services().external_ip, [this](ui::Outcome<std::optional<std::string>> ip) {
    external_ip_.set(ip && *ip ? std::move(**ip) : std::string(texts::UNAVAILABLE));
  });
}

void Dashboard::start_update_check() {
  // Each layer is tested before the next is read; only when all three hold something is there
  // version information to show.
  run(services().check_for_updates, [this](ui::Outcome<services::UpdateCheck> result) {
    // A failed check changes nothing.
    if (!result || !*result || !**result) return;
    const updater::VersionInfo& info = ***result;
    set_update_badge(true, info.is_mandatory);
    auto [title, text] = update_notification(info);
    services().notify(title, text);
  });
}

ui::Node Dashboard::content() {
  const Inventory& inv = inventory_.get();
  const bool loading = !load_started_.get() || inv.info.cpu_model.empty();
  const bool ip_loading = external_ip_.get() == texts::LOADING;
  return dashboard_content(inv.info, inv.modules, external_ip_.get(), loading, ip_loading);
}

}  // namespace views::dashboard
