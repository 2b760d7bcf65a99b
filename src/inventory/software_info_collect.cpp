// Collecting the installed applications: the applications folder first (versions from each
// bundle's Info.plist), then the system report for what the folder does not hold.
#include <chrono>
#include <ctime>
#include <memory>
#include <unordered_set>

#include "inventory/concurrent.hpp"
#include "inventory/lines.hpp"
#include "inventory/linux/collect_linux.hpp"
#include "inventory/platform_choice.hpp"
#include "inventory/software_info.hpp"
#include "inventory/software_info_texts.hpp"
#include "inventory/system_info.hpp"
#include "util/text.hpp"

namespace inventory {
namespace {

using inventory::SystemInfo;
using inventory::detail::Concurrent;

std::string rfc3339_local_now() {
  auto now = std::chrono::system_clock::now();
  std::time_t t = std::chrono::system_clock::to_time_t(now);
  auto micros = std::chrono::duration_cast<std::chrono::microseconds>(now.time_since_epoch()) %
                std::chrono::seconds(1);
  if (micros.count() < 0) micros += std::chrono::seconds(1);
  std::tm local{};
  ::localtime_r(&t, &local);
  char base[32];
  std::strftime(base, sizeof base, "%Y-%m-%dT%H:%M:%S", &local);
  long offset = local.tm_gmtoff;
  char sign = offset < 0 ? '-' : '+';
  if (offset < 0) offset = -offset;
  char out[64];
  std::snprintf(out, sizeof out, "%s.%06lld%c%02ld:%02ld", base,
                static_cast<long long>(micros.count()), sign, offset / 3600, (offset % 3600) / 60);
  return out;
}

struct Bundle {
  std::string name;
  std::filesystem::path path;
};

std::vector<Bundle> application_bundles(const std::filesystem::path& dir) {
  std::vector<Bundle> out;
  std::error_code ec;
  std::filesystem::directory_iterator it(dir, ec);
  if (ec) return out;
  for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    std::string file = it->path().filename().string();
    if (!util::text::is_valid_utf8(file) || !util::text::ends_with(file, ".app")) continue;
    std::string name = file;
    while (util::text::ends_with(name, ".app")) name.resize(name.size() - 4);
    out.push_back({std::move(name), it->path()});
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
  auto text = SystemInfo::run_command("system_profiler", {"SPApplicationsDataType", "-json"});
  if (!text) return {};
  return applications_from_system_report(*text);
}

}  // namespace

std::optional<std::string> extract_version_from_plist(const std::filesystem::path& plist) {
  auto out = SystemInfo::run_command(
      "defaults",
      {"read", inventory::lines::utf8_lossy(plist.string()), "CFBundleShortVersionString"});
  if (!out) return std::nullopt;
  return std::string(util::text::trim(*out));
}

tl::expected<SoftwareList, std::string> collect_software_list_blocking(
    const std::string& requested, const std::filesystem::path& applications_dir) {
  const std::string platform =
      requested == util::settings::platform_key() ? inventory_platform() : requested;
  if (platform == "linux") {
    SoftwareList list;
    list.software = native_linux::installed_software();
    list.collected_at = rfc3339_local_now();
    list.os_type = "linux";
    list.total_count = list.software.size();
    return list;
  }
  if (platform != "macos") return tl::unexpected(std::string(texts::UNSUPPORTED_PLATFORM));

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

  SoftwareList list;
  list.collected_at = rfc3339_local_now();
  list.os_type = "macos";
  list.total_count = software.size();
  list.software = std::move(software);
  return list;
}

runtime::Task<tl::expected<SoftwareList, std::string>> collect_software_list(
    std::string platform, std::filesystem::path applications_dir) {
  auto work = [platform = std::move(platform), dir = std::move(applications_dir)] {
    return collect_software_list_blocking(platform, dir);
  };
  co_return co_await runtime::run_blocking(std::move(work));
}

}  // namespace inventory
