#include "inventory/collector.hpp"

#include "inventory/mac_tools/probe.hpp"
#include "inventory/mac_tools/tool_collector.hpp"
#include "inventory/probe.hpp"
#include "util/settings.hpp"

namespace inventory {

std::unique_ptr<Collector> make_collector(std::string_view platform) {
  // A Mac's own collector, or elsewhere the same tool collector with a probe of tools only
  // (sysctl, and df with diskutil for the mount table), so that the whole macOS path runs
  // against the recorded tools and no value comes from this system.
  if (platform == "macos" && util::settings::platform_key() != "macos")
    return mac_tools::make_tool_collector(std::make_unique<mac_tools::MacProbe>(
        CommandRunner::direct(),
        [] { return mac_tools::volumes_from_tools(CommandRunner::direct()); }));
  return make_native_collector();
}

const SystemInfo& Snapshot::info() {
  std::call_once(info_once_, [this] { info_.emplace(collector_.collect(false)); });
  return *info_;
}

const std::vector<MemoryModuleInfo>& Snapshot::memory_modules() {
  std::call_once(modules_once_, [this] { modules_.emplace(collector_.memory_modules()); });
  return *modules_;
}

}  // namespace inventory
