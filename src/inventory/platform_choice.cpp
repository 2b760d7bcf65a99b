#include "inventory/platform_choice.hpp"

#include <atomic>
#include <cstdlib>

#include "util/log.hpp"
#include "util/settings.hpp"

namespace inventory {

std::string choose_inventory_platform(const char* setting, std::string_view build_key) {
  if (setting == nullptr || *setting == '\0') return std::string(build_key);
  std::string_view v = setting;
  // Only collectors that are plain code run on any build: macOS's (tools) and Linux's (files).
  if (v == "macos" || v == "linux") return std::string(v);
  return std::string(build_key);
}

std::string inventory_platform() {
  const char* setting = std::getenv(INVENTORY_PLATFORM_SETTING);
  auto build = util::settings::platform_key();
  auto chosen = choose_inventory_platform(setting, build);
  if (setting != nullptr && *setting != '\0' && chosen != setting) {
    static std::atomic<bool> warned{false};
    if (!warned.exchange(true)) {
      util::log::warn(std::string(INVENTORY_PLATFORM_SETTING) + "=" + setting +
                      " is not a known inventory platform; using " + chosen);
    }
  }
  return chosen;
}

}  // namespace inventory
