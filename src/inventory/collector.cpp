#include "inventory/collector.hpp"

#include "inventory/mac_tools/collector.hpp"
#include "inventory/probe.hpp"

namespace inventory {

std::unique_ptr<Collector> make_collector(std::string_view platform) {
  // The macOS collector only runs tools, so it runs anywhere (against recorded tools here).
  if (platform == "macos") return mac_tools::make_tool_collector(make_native_probe());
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
