#include "inventory/mac_tools/probe.hpp"

#include "util/text.hpp"

namespace inventory::mac_tools {
std::optional<std::string> MacProbe::sysctl(const char* name) const {
  auto out = run_.run("sysctl", {"-n", name});
  if (!out) return std::nullopt;
  auto value = std::string(util::text::trim(*out));
  if (value.empty()) return std::nullopt;
  return value;
}

std::vector<std::string> MacProbe::cpu_brands() const {
  std::string brand = sysctl("machdep.cpu.brand_string").value_or("");
  size_t count = 0;
  if (auto n = sysctl("hw.logicalcpu")) count = util::text::whole_number<size_t>(*n).value_or(0);
  if (count == 0 && !brand.empty()) count = 1;
  return std::vector<std::string>(count, brand);
}

uint64_t MacProbe::total_memory_bytes() const {
  auto text = sysctl("hw.memsize");
  if (!text) return 0;
  return util::text::whole_number<uint64_t>(*text).value_or(0);
}

std::vector<Volume> MacProbe::volumes() const {
  return volumes_ ? volumes_() : std::vector<Volume>{};
}

std::optional<std::string> MacProbe::os_name() const {
  return sysctl("kern.ostype").value_or("Darwin");
}

std::optional<std::string> MacProbe::os_version() const {
  return sysctl("kern.osproductversion");
}

}  // namespace inventory::mac_tools
