#pragma once
// The automatic update after start-up: a few seconds after the client starts it checks for a
// newer version and, when there is one, downloads it, tells the user and installs it, which ends
// the process. Failures end the task silently.
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "runtime/runtime.hpp"
#include "updater/launcher.hpp"
#include "util/settings.hpp"

namespace tasks {

// The task's contact points with the world, replaceable in tests.
struct AutoUpdateHooks {
  // Timer waits; default: runtime::sleep_for.
  std::function<runtime::Task<void>(std::chrono::milliseconds)> sleep;
  // Ends the process with this status; default: flush and exit at once. When it returns (in
  // tests), the task ends.
  std::function<void(int)> exit_process;
  // System notification; default: push::show_native_notification.
  std::function<void(const std::string& title, const std::string& body)> notify;
  // The package choice and the installation route.
  std::string platform = util::settings::platform_key();
  // The service to ask; none: the configured base address.
  std::optional<std::string> base_url;
  // Whose install target and updater are used, and the script's tools (tests).
  updater::SelfUpdateOptions self_update;
};

runtime::Task<void> auto_update(AutoUpdateHooks hooks = {});

}  // namespace tasks
