/*
 * Each render stacks the title bar above whatever the router built in the constructor shows.
 * Background work starts in two steps when the options allow it: the root tasks on the first
 * render, the push listener once mounted.
 */
#include "app/app.hpp"

#include "app/root_tasks.hpp"
#include "components/titlebar.hpp"
#include "push/notification_state.hpp"
#include "views/route.hpp"

namespace app {

App::App(services::Services& services, AppOptions options)
    : options_(std::move(options)), services_(services) {
  auto make_page = [this](const std::string& path) {
    return views::make_page_for_path(path, services_);
  };
  router_ = std::make_unique<ui::Router>(*this, std::move(make_page),
                                         views::to_string(views::Route::Dashboard));
}

App::~App() = default;

ui::Node App::render() {
  services_.events->get_or_init();
  // The flag is set before the options are read, so later renders skip this block whether or not
  // tasks were started.
  if (!tasks_started_) {
    tasks_started_ = true;
    if (options_.start_background_tasks)
      start_root_tasks(*this, services_, options_.automatic_update);
  }
  return ui::div()
      .id("app")
      .cls("flex flex-col h-screen overflow-hidden")
      .add(components::titlebar::TitleBar(*this).render(), router_->render());
}

void App::mounted() {
  if (options_.start_background_tasks) start_push_listener_once(*this, services_);
}

}  // namespace app
