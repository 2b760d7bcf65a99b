// The single-value collectors: processor identifier, board, operating system, graphics and the
// unified-memory entry.
#include "inventory/lines.hpp"
#include "inventory/mac_tools/tool_collector.hpp"
#include "inventory/system_type.hpp"
#include "inventory/texts.hpp"
#include "util/text.hpp"

namespace inventory::mac_tools {
namespace {

using texts::UNKNOWN;

std::optional<std::string> trimmed(const CommandOutput& out) {
  if (!out) return std::nullopt;
  return std::string(util::text::trim(*out));
}

// The quoted value of the first ioreg line naming `key`.
std::optional<std::string> platform_value(CommandRunner& run, std::string_view key) {
  auto out = run.run("ioreg", {"-rd1", "-c", "IOPlatformExpertDevice"});
  if (!out) return std::nullopt;
  auto line = lines::first_containing(*out, key);
  if (!line) return std::nullopt;
  return lines::quoted_value(*line);
}

}  // namespace

std::string cpu_id(CommandRunner& run) {
  // Apple silicon has no signature control; the platform UUID stands in for it there.
  if (auto sig = trimmed(run.run("sysctl", {"-n", "machdep.cpu.signature"}));
      sig && !sig->empty() && *sig != "0")
    return *sig;
  return platform_value(run, "IOPlatformUUID").value_or(UNKNOWN);
}

std::string motherboard_model(CommandRunner& run) {
  // An empty answer stays empty: only a failed run is unknown.
  return trimmed(run.run("sysctl", {"-n", "hw.model"})).value_or(UNKNOWN);
}

std::string system_type(CommandRunner& run) {
  // The hardware's own architecture (an Intel Mac says x86_64); where sysctl has no such control
  // (not a Mac) the running system's answer stands in.
  auto machine = trimmed(run.run("sysctl", {"-n", "hw.machine"}));
  if (!machine || machine->empty()) machine = running_machine();
  return system_type_for_machine(*machine);
}

std::string motherboard_id(CommandRunner& run) {
  return platform_value(run, "IOPlatformSerialNumber").value_or(UNKNOWN);
}

std::string os(const Probe& probe) {
  auto name = probe.os_name();
  if (!name) return UNKNOWN;
  return *name + " " + probe.os_version().value_or("");
}

std::string graphics_card(CommandRunner& run) {
  auto out = run.run("system_profiler", {"SPDisplaysDataType"});
  if (!out) return UNKNOWN;
  auto line = lines::first_containing(*out, "Chipset Model");
  if (!line) return UNKNOWN;
  return lines::value(*line).value_or(UNKNOWN);
}

MemoryModuleInfo memory_module(const Probe& probe, CommandRunner& run) {
  MemoryModuleInfo m;
  m.slot = "Unified";
  m.part_number =
      trimmed(run.run("sysctl", {"-n", "machdep.cpu.brand_string"})).value_or("Apple Silicon");
  m.memory_type = "Unified Memory";
  if (auto out = run.run("system_profiler", {"SPMemoryDataType"})) {
    // Every line counts and a later one wins, also with an empty value.
    for (auto line : lines::split(*out)) {
      size_t colon = line.find(':');
      if (colon == std::string_view::npos) continue;
      auto key = util::text::trim(line.substr(0, colon));
      auto value = std::string(util::text::trim(line.substr(colon + 1)));
      if (key == "Memory")
        m.size = value;
      else if (key == "Type")
        m.memory_type = value;
      else if (key == "Manufacturer")
        m.manufacturer = value;
    }
  }
  if (m.size.empty()) {
    double gib = static_cast<double>(probe.total_memory_bytes()) / 1024.0 / 1024.0 / 1024.0;
    m.size = util::text::fixed(gib, 0) + " GB";
  }
  return m;
}

}  // namespace inventory::mac_tools
