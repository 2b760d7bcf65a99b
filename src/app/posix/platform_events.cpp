#include "app/platform_events.hpp"

#include <unistd.h>

#include <cstdio>

#include "app/tray.hpp"
#include "util/process.hpp"

namespace app {

void handle_platform_event(const PlatformActions& actions) {
  if (actions.set_accessory_activation_policy) actions.set_accessory_activation_policy();
  if (app::SHOULD_EXIT.load()) {
    if (actions.exit_process) actions.exit_process();
    return;
  }
  if (app::SHOULD_OPEN_WINDOW.exchange(false)) {
    if (actions.show_and_focus_window) actions.show_and_focus_window();
  }
  // The update check itself is the update page's; here the request only brings the window up.
  if (app::SHOULD_CHECK_UPDATE.exchange(false)) {
    if (actions.show_and_focus_window) actions.show_and_focus_window();
  }
}

PlatformActions process_platform_actions(std::function<void()> set_accessory_activation_policy,
                                         std::function<void()> show_and_focus_window) {
  return PlatformActions{std::move(set_accessory_activation_policy),
                         std::move(show_and_focus_window), [] {
                           // No tool of ours outlives the client.
                           util::process::end_running_groups();
                           std::fflush(nullptr);
                           ::_exit(0);
                         }};
}

}  // namespace app
