// A Mac's own collector is the tool collector with the probe of this system.
#include "inventory/collector.hpp"
#include "inventory/mac_tools/tool_collector.hpp"
#include "inventory/probe.hpp"

namespace inventory {

std::unique_ptr<Collector> make_native_collector() {
  return mac_tools::make_tool_collector(make_native_probe());
}

}  // namespace inventory
