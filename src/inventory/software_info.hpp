#pragma once
// The installed applications: collected from the applications folder and the system report,
// kept in a cache file, read back for the software list page. Error values are texts meant to
// be shown to the user as they are.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

#include "runtime/runtime.hpp"
#include "util/json.hpp"
#include "util/settings.hpp"

namespace inventory {

struct SoftwareInfo {
  std::string name;
  std::string version;
  std::optional<std::string> publisher;
  std::optional<std::string> install_date;
  std::optional<std::string> install_location;

  bool operator==(const SoftwareInfo&) const = default;
};

struct SoftwareList {
  std::string collected_at;  // local time, RFC 3339 with the UTC offset
  std::string os_type;
  std::vector<SoftwareInfo> software;
  uint64_t total_count = 0;

  bool operator==(const SoftwareList&) const = default;
};

// JSON form: keys in declaration order, absent optional values left out.
util::json::OrderedJson to_json(const SoftwareList& list);
// Every key of the list is required; optional entry keys may be missing or null.
util::json::Result<SoftwareList> software_list_from_json(const util::json::Json& j);

// The applications of a `system_profiler SPApplicationsDataType -json` report; empty when the
// text is not such a report.
std::vector<SoftwareInfo> applications_from_system_report(std::string_view text);

inline const std::filesystem::path DEFAULT_APPLICATIONS_DIR = "/Applications";

// The cache file path; creates its folder (ignoring a failure to do so).
std::filesystem::path get_software_cache_path();

// Collects the list of `platform` (macOS: applications folder and system report; Linux: the
// package databases); fails on any other. The build's own key stands for the inventory platform
// (inventory/platform_choice.hpp), which a development setting may point elsewhere. The work
// happens on the blocking pool.
runtime::Task<tl::expected<SoftwareList, std::string>> collect_software_list(
    std::string platform = util::settings::platform_key(),
    std::filesystem::path applications_dir = DEFAULT_APPLICATIONS_DIR);
// The same, blocking the calling thread (for callers already on a worker).
tl::expected<SoftwareList, std::string> collect_software_list_blocking(
    const std::string& platform = util::settings::platform_key(),
    const std::filesystem::path& applications_dir = DEFAULT_APPLICATIONS_DIR);

// CFBundleShortVersionString of a bundle's Info.plist, trimmed (possibly empty); none when the
// key cannot be read.
std::optional<std::string> extract_version_from_plist(const std::filesystem::path& plist);

runtime::Task<tl::expected<void, std::string>> save_software_cache(SoftwareList list);
tl::expected<void, std::string> save_software_cache_blocking(const SoftwareList& list);

runtime::Task<tl::expected<SoftwareList, std::string>> load_software_cache();
tl::expected<SoftwareList, std::string> load_software_cache_blocking();

}  // namespace inventory
