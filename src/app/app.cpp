#include "app/app.hpp"

#include "app/root_tasks.hpp"
#include "app/route.hpp"
#include "components/titlebar.hpp"
#include "notification_state.hpp"

namespace app {

App::App(AppOptions options)
    : options_(std::move(options)),
      router_(
          std::make_unique<ui::Router>(*this, make_page_for_path, to_string(Route::Dashboard))) {}

App::~App() = default;

ui::Node App::render() {
  if (options_.set_accessory_activation_policy) options_.set_accessory_activation_policy();
  notification_state::NOTIFICATION_SENDER.get_or_init();
  if (!tasks_started_) {
    tasks_started_ = true;
    if (options_.start_background_tasks) start_root_tasks(*this, options_.automatic_update);
  }
  return ui::div()
      .id("app")
      .cls("flex flex-col h-screen overflow-hidden")
      .add(components::titlebar::TitleBar(*this).render(), router_->render());
}

void App::mounted() {
  if (options_.start_background_tasks) start_push_listener_once(*this);
}

}  // namespace app
