#pragma once
// Which platform's collectors gather the inventory: the build's own, unless the development
// setting KORVANE_INVENTORY_PLATFORM names another one whose collectors run here ("macos" runs
// the macOS collectors on a Linux build against recorded tools). It decides the collectors and
// the software list's `os_type`, nothing else (not the update package, not the installation).
#include <string>
#include <string_view>

namespace inventory {

inline constexpr const char* INVENTORY_PLATFORM_SETTING = "KORVANE_INVENTORY_PLATFORM";

// `setting` is the environment value (none or empty: not set), `build_key` the build's platform.
std::string choose_inventory_platform(const char* setting, std::string_view build_key);
// The choice for this process, from the environment and the build.
std::string inventory_platform();

}  // namespace inventory
