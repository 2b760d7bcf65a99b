#pragma once
// Makes the process a menu-bar (accessory) application: no Dock icon and no application menu,
// reached through its window and tray icon only. Call on the main thread.

namespace platform {

void set_accessory_activation_policy();

}  // namespace platform
