// Reading the JSON system report of installed applications (apart from the tool run, so that a
// fuzzer can feed it alone).
#include <nlohmann/json.hpp>

#include "inventory/mac_tools/tool_collector.hpp"

namespace inventory::mac_tools {

std::vector<SoftwareInfo> applications_from_system_report(std::string_view text) {
  std::vector<SoftwareInfo> out;
  auto j = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (j.is_discarded() || !j.is_object()) return out;
  auto it = j.find("SPApplicationsDataType");
  if (it == j.end() || !it->is_array()) return out;
  for (const auto& e : *it) {
    auto text_of = [&](const char* key) -> std::optional<std::string> {
      if (!e.is_object()) return std::nullopt;
      auto m = e.find(key);
      if (m == e.end() || !m->is_string()) return std::nullopt;
      return m->get<std::string>();
    };
    SoftwareInfo s;
    s.name = text_of("_name").value_or("Unknown");
    s.version = text_of("version").value_or("Unknown");
    s.install_location = text_of("path");
    out.push_back(std::move(s));
  }
  return out;
}

}  // namespace inventory::mac_tools
