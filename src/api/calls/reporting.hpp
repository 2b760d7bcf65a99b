#pragma once
// Records and hooks of the device reporting calls (heartbeat, hardware report, disk alert,
// software list, collection configuration). The inventory records are only named here; the
// calls build their bodies from them field by field.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

#include "util/json.hpp"

namespace inventory {
struct SystemInfo;
struct DiskInfo;
}  // namespace inventory
namespace inventory {
struct SoftwareList;
}  // namespace inventory

namespace api {

struct DeviceIdentity;

// The errors of the reporting calls are plain texts, shown (if ever) as they are.
template <class T>
using ReportResult = tl::expected<T, std::string>;

struct HeartbeatResponse {
  bool success = false;
  int32_t next_interval_sec = 0;
};

// The service's hardware-collection schedule.
struct CollectionConfig {
  int32_t id = 0;
  std::string config_name;
  std::string collection_mode;
  std::optional<int32_t> interval_days;
  std::optional<int32_t> interval_hours;
  std::optional<std::vector<int32_t>> monthly_dates;
  std::optional<int32_t> monthly_hour;
  std::optional<util::json::Json> scheduled_times;  // kept as given
  bool is_enabled = false;
  bool use_hash_distribution = false;
  std::string created_at;
  std::string updated_at;
  bool operator==(const CollectionConfig&) const = default;
};

tl::expected<HeartbeatResponse, std::string> read_heartbeat_response(std::string_view text);
tl::expected<CollectionConfig, std::string> read_collection_config(const util::json::Json& j);
// The `config` of a collection-configuration reply (`success` is not looked at).
tl::expected<CollectionConfig, std::string> read_collection_config_response(std::string_view text);

// Request bodies, keys in alphabetical order at every level.
util::json::OrderedJson hardware_report_body(const inventory::SystemInfo& info);
util::json::OrderedJson disk_alert_body(const std::string& cpu_id, const std::string& disk_name,
                                        const std::string& disk_model,
                                        const std::string& smart_status,
                                        const util::json::Json& smart_details);
// `smart_details` of a disk alert, from the disk it is about.
util::json::Json smart_details_of(const inventory::DiskInfo& disk);
util::json::OrderedJson software_list_body(const std::string& cpu_id,
                                           const inventory::SoftwareList& list);
util::json::OrderedJson heartbeat_body(const std::string& cpu_id, const std::string& device_id);

// "Darwin 14.5" -> ("Darwin", "14.5"); the text before the first blank and the text between the
// first and the second blank.
std::pair<std::string, std::string> split_os(std::string_view os);

}  // namespace api
