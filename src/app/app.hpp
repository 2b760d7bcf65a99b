#pragma once
// The root component: the title bar above the page router, the notification event channel, and
// the background tasks, started once. The document head (icon, colour scheme, stylesheets) is
// the same for every host and comes with `ui::page_document()`.
//
// The root lives on the app runtime, not the main thread, so it makes no call into the native
// toolkit: the menu-bar activation policy is set by `main` at start-up and after every event of
// the main loop (app/platform_events.hpp), where AppKit allows it.
#include <functional>
#include <memory>
#include <string>

#include "services/services.hpp"
#include "ui/component.hpp"
#include "ui/router.hpp"

namespace app {

struct AppOptions {
  // Starts the background tasks; tests leave them out.
  bool start_background_tasks = true;
  // Includes the automatic update among them.
  bool automatic_update = true;
};

class App : public ui::Component {
 public:
  // `services`: what the pages and tasks reach outside themselves; it outlives the App.
  App(services::Services& services, AppOptions options);
  ~App() override;

  ui::Node render() override;
  void mounted() override;

  ui::Router& page_router() { return *router_; }

 private:
  AppOptions options_;
  services::Services& services_;
  std::unique_ptr<ui::Router> router_;
  bool tasks_started_ = false;
};

}  // namespace app
