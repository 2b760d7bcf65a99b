#pragma once
// What the root component does after every event the platform's event loop handles: re-assert
// the menu-bar activation policy and act on the tray's requests.
#include <functional>

namespace app {

struct PlatformActions {
  std::function<void()> set_accessory_activation_policy;
  // Make the window visible, and focus it when it is then visible and not minimised.
  std::function<void()> show_and_focus_window;
  // Ends the process at once with status 0 (tests replace it).
  std::function<void()> exit_process;
};

// Reads the tray flags in order: exit, open window, check for updates. Open and check are
// consumed (each request acts once however many clicks came before); exit is never cleared.
void handle_platform_event(const PlatformActions& actions);

// The actions of the real process: for the exit request, the running tools ended with their
// process groups, then `_exit(0)` without further clean-up.
PlatformActions process_platform_actions(std::function<void()> set_accessory_activation_policy,
                                         std::function<void()> show_and_focus_window);

}  // namespace app
