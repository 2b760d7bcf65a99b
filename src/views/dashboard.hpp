#pragma once
// The dashboard, the first page a signed-in user sees: the computer's inventory in four cards and
// three tables, a one-time check for a newer client version, and the watch for forced sign-outs.
// Its frame (the sidebar) is in views/sidebar.hpp.
#include <functional>
#include <string>

#include "services/services.hpp"
#include "views/signed_in_page.hpp"

namespace views::dashboard {

using Inventory = services::Inventory;

class Dashboard : public SignedInPage {
 public:
  // `on_inventory_loaded` runs on the page's loop once the inventory load has ended and its
  // result is stored (tests wait for it before they tear their loop down).
  explicit Dashboard(services::Services& services, std::function<void()> on_inventory_loaded = {});
  ~Dashboard() override;

 private:
  ui::Node content() override;
  void start() override;
  void start_inventory_and_ip();
  void start_update_check();

  std::function<void()> on_inventory_loaded_;
  ui::State<Inventory> inventory_{*this, {}};
  ui::State<bool> load_started_{*this, false};
  ui::State<std::string> external_ip_;
};

}  // namespace views::dashboard
