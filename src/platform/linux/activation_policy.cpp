#include "platform/activation_policy.hpp"

namespace platform {

// Linux desktops have no Dock or per-application menu bar: nothing to change.
void set_accessory_activation_policy() {}

}  // namespace platform
