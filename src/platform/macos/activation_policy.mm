#import <AppKit/AppKit.h>

#include "platform/activation_policy.hpp"

namespace platform {

// No Dock icon and no application menu: the client lives in the menu bar and its window.
void set_accessory_activation_policy() {
  [[NSApplication sharedApplication] setActivationPolicy:NSApplicationActivationPolicyAccessory];
}

}  // namespace platform
