// Stand-ins for what the Apple-only files (macos/ folders, *.mm) define and the shared
// files call, so that the Apple selection of the modules links on Linux (scripts/check-portability).
// Each comes from the header the real definition implements, so a changed signature fails to
// compile here. Never run: the program is linked, not started.
#include <cstdlib>

#include "inventory/collector.hpp"
#include "inventory/posix/link_address.hpp"
#include "inventory/probe.hpp"
#include "platform/platform.hpp"
#include "push/notification_permission.hpp"
#include "push/notification_state.hpp"
#include "updater/launcher.hpp"
#include "util/pipe.hpp"

namespace platform {
std::unique_ptr<Platform> make_platform() {
  std::abort();
}
}  // namespace platform

namespace push::platform {
void deliver_notification(const std::string&, const std::string&) {
  std::abort();
}
void request_notification_authorization(unsigned, std::function<void(bool)>) {
  std::abort();
}
}  // namespace push::platform

namespace inventory {
std::unique_ptr<Probe> make_native_probe() {
  std::abort();
}
std::unique_ptr<Collector> make_native_collector() {
  std::abort();
}
namespace os_network {
std::optional<std::string> link_address(const sockaddr*) {
  std::abort();
}
}  // namespace os_network
}  // namespace inventory

namespace updater {
tl::expected<std::filesystem::path, UpdateError> current_executable() {
  std::abort();
}
}  // namespace updater

namespace util {
bool open_cloexec_pipe(int (&)[2]) {
  std::abort();
}
}  // namespace util
