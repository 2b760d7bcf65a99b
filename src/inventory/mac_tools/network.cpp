// The computer's physical network adapters and its local IPv4 address.
#include <array>
#include <string_view>

#include "inventory/lines.hpp"
#include "inventory/mac_tools/tool_collector.hpp"
#include "inventory/os_network.hpp"
#include "util/text.hpp"

namespace inventory::mac_tools {
namespace {

// Virtual, tunnel, bridge and loopback ports are not the computer's own adapters.
constexpr std::array<std::string_view, 24> EXCLUDED_PORTS = {
    "hyper-v", "vethernet", "vmware",  "vmnet",    "virtualbox",  "vboxnet",
    "docker",  "br-",       "veth",    "wsl",      "vpn",         "tunnel",
    "tun",     "tap",       "virtual", "loopback", "lo0",         "bridge",
    "virbr",   "parallels", "qemu",    "kvm",      "thunderbolt", "ethernet adapter"};

bool is_excluded(const std::string& port) {
  auto lower = util::text::to_lower_ascii(port);
  for (auto text : EXCLUDED_PORTS)
    if (lower.find(text) != std::string::npos) return true;
  return false;
}

std::string after_label(std::string_view line, std::string_view label) {
  return std::string(util::text::trim(util::text::replace_all(std::string(line), label, "")));
}

}  // namespace

std::vector<MacAddressInfo> mac_addresses(CommandRunner& run) {
  std::vector<MacAddressInfo> list;
  if (auto out = run.run("networksetup", {"-listallhardwareports"})) {
    std::string port;
    for (auto line : lines::split(*out)) {
      if (util::text::starts_with(line, "Hardware Port:")) {
        port = after_label(line, "Hardware Port:");
      } else if (util::text::starts_with(line, "Ethernet Address:")) {
        auto mac = after_label(line, "Ethernet Address:");
        if (mac.empty() || mac == "N/A" || mac == "(null)") continue;
        if (is_excluded(port)) continue;
        list.push_back({port, mac});
      }
    }
  }
  if (list.empty()) {
    if (auto mac = os_network::first_hardware_address()) list.push_back({"Default", *mac});
  }
  return list;
}

std::string internal_ip(CommandRunner& run) {
  if (auto route = run.run("route", {"-n", "get", "default"})) {
    if (auto line = lines::first_containing(*route, "interface:")) {
      if (auto iface = lines::value(*line)) {
        if (auto out = run.run("ipconfig", {"getifaddr", *iface})) {
          auto ip = util::text::trim(*out);
          if (!ip.empty()) return std::string(ip);
        }
      }
    }
  }
  return os_network::first_ipv4_address().value_or("Unknown");
}

}  // namespace inventory::mac_tools
