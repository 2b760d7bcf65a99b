// Collecting the installed applications: the applications folder first (versions from each
// bundle's Info.plist), then the system report for what the folder does not hold.
#include <memory>
#include <unordered_set>

#include "inventory/concurrent.hpp"
#include "inventory/lines.hpp"
#include "inventory/mac_tools/tool_collector.hpp"
#include "inventory/software_info_texts.hpp"
#include "util/folder.hpp"
#include "util/text.hpp"

namespace inventory::mac_tools {
namespace {

using inventory::detail::Concurrent;

struct Bundle {
  std::string name;
  std::filesystem::path path;
};

std::vector<Bundle> application_bundles(const std::filesystem::path& dir) {
  std::vector<Bundle> out;
  // An entry the system cannot read is passed over; the rest of the folder is still listed.
  auto files = util::folder_names(dir);
  if (!files) return out;
  for (const std::string& file : *files) {
    if (!util::text::is_valid_utf8(file) || !util::text::ends_with(file, ".app")) continue;
    std::string name = file;
    while (util::text::ends_with(name, ".app")) name.resize(name.size() - 4);
    out.push_back({std::move(name), dir / file});
  }
  return out;
}

std::string bundle_version(const std::filesystem::path& bundle) {
  auto plist = bundle / "Contents" / "Info.plist";
  std::error_code ec;
  auto st = std::filesystem::status(plist, ec);
  if (ec || !std::filesystem::exists(st)) return texts::UNKNOWN_VERSION;
  return extract_version_from_plist(plist).value_or(texts::UNKNOWN_VERSION);
}

std::vector<SoftwareInfo> system_report() {
  auto text = run_command("system_profiler", {"SPApplicationsDataType", "-json"});
  if (!text) return {};
  return applications_from_system_report(*text);
}

}  // namespace

std::optional<std::string> extract_version_from_plist(const std::filesystem::path& plist) {
  auto out = run_command("defaults", {"read", inventory::lines::utf8_lossy(plist.string()),
                                      "CFBundleShortVersionString"});
  if (!out) return std::nullopt;
  return std::string(util::text::trim(*out));
}

std::vector<SoftwareInfo> installed_applications(const std::filesystem::path& applications_dir) {
  // The system report is slow; it runs while the folder is read. Versions are read side by
  // side too; the list keeps the folder's order either way.
  Concurrent<std::vector<SoftwareInfo>> report(system_report);
  auto bundles = application_bundles(applications_dir);
  std::vector<std::unique_ptr<Concurrent<std::string>>> versions;
  versions.reserve(bundles.size());
  for (const auto& b : bundles)
    versions.push_back(
        std::make_unique<Concurrent<std::string>>([&b] { return bundle_version(b.path); }));

  std::vector<SoftwareInfo> software;
  std::unordered_set<std::string> names;
  for (size_t i = 0; i < bundles.size(); ++i) {
    SoftwareInfo s;
    s.name = bundles[i].name;
    s.version = versions[i]->get();
    s.install_location = inventory::lines::utf8_lossy(bundles[i].path.string());
    names.insert(s.name);
    software.push_back(std::move(s));
  }
  for (auto& s : report.get()) {
    // The folder's entry (with its Info.plist version) wins over the report's.
    if (!names.insert(s.name).second) continue;
    software.push_back(std::move(s));
  }
  return software;
}

}  // namespace inventory::mac_tools
