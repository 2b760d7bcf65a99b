#pragma once
// The client's process, put together once: `main` builds one `Process` and hands its
// `services()` down to the window, the root component, the pages and the tasks. This is the
// only place where the real parts are chosen (the service client over the configured address,
// the push client, the platform's inventory collector and installer, system notifications, the
// clock); no module below `main` can include it (the module rules of src/CMakeLists.txt), so
// nothing else can reach a process-wide service object.
//
// Never destroyed: threads that outlive `main`'s loop (a push connection ending, a notification
// being delivered) may still use the parts, so `build` hands out an object meant to live until
// the process exits.
#include <atomic>
#include <memory>

#include "inventory/collector.hpp"
#include "push/client.hpp"
#include "push/notification_queue.hpp"
#include "push/notification_state.hpp"
#include "services/services.hpp"
#include "updater/installer.hpp"

namespace wiring {

class Process {
 public:
  // Reads the settings (service address, what-is-my-IP services, inventory platform) and the
  // stored session; starts nothing.
  static Process& build();

  services::Services& services() { return services_; }

 private:
  Process();

  std::unique_ptr<inventory::Collector> collector_;
  inventory::Snapshot snapshot_;
  std::unique_ptr<updater::Installer> installer_;
  std::unique_ptr<api::ApiClient> api_;
  push::LazyMqttClient mqtt_;
  push::LazyEventChannel events_;
  std::atomic<bool> push_listener_started_{false};
  push::SystemNotifier notifier_;
  services::Services services_;
};

}  // namespace wiring
