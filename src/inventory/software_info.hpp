#pragma once
// The installed software: collected by the platform's collector, kept in a cache file, read back
// for the software list page. Error values are texts meant to be shown to the user as they are.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <tl/expected.hpp>

#include "runtime/runtime.hpp"
#include "util/json.hpp"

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

// The cache file path; creates its folder (ignoring a failure to do so).
std::filesystem::path get_software_cache_path();

class Collector;
// The installed software that `collector` finds (its platform is the list's `os_type`); the
// collector must outlive the task. The work happens on the blocking pool.
runtime::Task<tl::expected<SoftwareList, std::string>> collect_software_list(
    const Collector& collector);
// The same, blocking the calling thread (for callers already on a worker).
tl::expected<SoftwareList, std::string> collect_software_list_blocking(const Collector& collector);

runtime::Task<tl::expected<void, std::string>> save_software_cache(SoftwareList list);
tl::expected<void, std::string> save_software_cache_blocking(const SoftwareList& list);

runtime::Task<tl::expected<SoftwareList, std::string>> load_software_cache();
tl::expected<SoftwareList, std::string> load_software_cache_blocking();

}  // namespace inventory
