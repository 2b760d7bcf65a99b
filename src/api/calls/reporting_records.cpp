// Reply records and request bodies of the device reporting calls.
#include <mutex>

#include "api/calls/reporting.hpp"
#include "api/client_records.hpp"
#include "inventory/software_info.hpp"
#include "inventory/system_info.hpp"

namespace api {
namespace {

using util::json::Json;
using util::json::OrderedJson;

using util::json::opt_i32;
using util::json::req_i32;

// nlohmann's default object type keeps keys sorted; the bodies go out in that order.
OrderedJson sorted(const Json& j) {
  // Dumping writes the keys in sorted order, and parsing into the ordered type keeps the order of
  // the text. dump() throws on strings that are not UTF-8, so callers must expect an exception
  // from each body function that ends here.
  return OrderedJson::parse(j.dump());
}

}  // namespace

// Both members are required. `success` is only read, not judged: a reply with false still parses,
// and the caller decides what it means.
tl::expected<HeartbeatResponse, std::string> read_heartbeat_response(std::string_view text) {
  auto doc = parse_object_reply(text);
  if (!doc) return tl::unexpected(doc.error());
  HeartbeatResponse r;
  util::json::Fields fields;
  fields.read(r.success, util::json::req_bool(*doc, "success"));
  fields.read(r.next_interval_sec, req_i32(*doc, "next_interval_sec"));
  return fields.result(std::move(r));
}

// Alternates between `fields` and checks written out by hand. The hand-written ones return at
// once, so `fields` is tested before each of them; otherwise a later member's error could hide an
// earlier one.
tl::expected<CollectionConfig, std::string> read_collection_config(const Json& j) {
  if (!j.is_object()) return tl::unexpected(std::string("expected a JSON object for `config`"));
  CollectionConfig c;
  util::json::Fields fields;
  fields.read(c.id, req_i32(j, "id"));
  fields.read(c.config_name, util::json::req_string(j, "config_name"));
  fields.read(c.collection_mode, util::json::req_string(j, "collection_mode"));
  fields.read(c.interval_days, opt_i32(j, "interval_days"));
  fields.read(c.interval_hours, opt_i32(j, "interval_hours"));
  if (!fields.ok()) return tl::unexpected(fields.error());
  // Absent and null both leave the optional unset, while an empty array gives a set but empty
  // vector; callers can tell the two apart.
  if (auto it = j.find("monthly_dates"); it != j.end() && !it->is_null()) {
    if (!it->is_array())
      return tl::unexpected(std::string("invalid type: ") + it->type_name() +
                            ", expected a sequence for `monthly_dates`");
    std::vector<int32_t> dates;
    for (const auto& e : *it) {
      // One element that is not a 32-bit integer rejects the whole configuration. The dates are
      // collected in a local vector and stored once all of them have passed.
      auto d = util::json::as_i32(e, "monthly_dates");
      if (!d) return tl::unexpected(d.error());
      dates.push_back(*d);
    }
    c.monthly_dates = std::move(dates);
  }
  fields.read(c.monthly_hour, opt_i32(j, "monthly_hour"));
  if (!fields.ok()) return tl::unexpected(fields.error());
  if (auto it = j.find("scheduled_times"); it != j.end() && !it->is_null()) {
    // A repeated key shows up as a discarded value. This member accepts any kind of JSON, so no
    // kind check would catch the repeat and it is tested for explicitly.
    if (it->is_discarded()) return tl::unexpected(std::string("duplicate field `scheduled_times`"));
    c.scheduled_times = *it;  // free-form: a repeat inside it is not the record's concern
  }
  fields.read(c.is_enabled, util::json::req_bool(j, "is_enabled"));
  fields.read(c.use_hash_distribution, util::json::req_bool(j, "use_hash_distribution"));
  fields.read(c.created_at, util::json::req_string(j, "created_at"));
  fields.read(c.updated_at, util::json::req_string(j, "updated_at"));
  return fields.result(std::move(c));
}

// Unwraps the reply and leaves the schedule itself to read_collection_config. `success` must still
// be present and a boolean, although its value is ignored.
tl::expected<CollectionConfig, std::string> read_collection_config_response(std::string_view text) {
  auto doc = parse_object_reply(text);
  if (!doc) return tl::unexpected(doc.error());
  bool success = false;  // read for completeness; the schedule does not depend on it
  // Points into `doc`. The record built from it holds copies, so it can be returned after `doc` is
  // gone.
  const Json* config = nullptr;
  util::json::Fields fields;
  fields.read(success, util::json::req_bool(*doc, "success"));
  fields.read(config, util::json::req_object(*doc, "config"));
  // Guards the dereference below: `config` starts as null and is usable only when both reads
  // succeeded.
  if (!fields.ok()) return tl::unexpected(fields.error());
  return read_collection_config(*config);
}

// "Windows 11 Pro" gives ("Windows", "11") and drops the rest; "Linux" gives ("Linux", ""). Two
// blanks in a row give an empty second part, since the text between them is empty.
std::pair<std::string, std::string> split_os(std::string_view os) {
  auto first = os.find(' ');
  if (first == std::string_view::npos) return {std::string(os), ""};
  auto rest = os.substr(first + 1);
  auto second = rest.find(' ');
  // Without a second blank `second` is npos, and substr then takes all of `rest`.
  return {std::string(os.substr(0, first)), std::string(rest.substr(0, second))};
}

// A braced list whose elements are all pairs starting with a string becomes a JSON object in
// nlohmann, not an array of arrays. Keep each entry a key and value pair.
Json smart_details_of(const inventory::DiskInfo& d) {
  return Json{{"disk_type", d.disk_type},
              {"total_gb", d.total_gb},
              {"available_gb", d.available_gb},
              {"file_system", d.file_system},
              {"mount_point", d.mount_point}};
}

OrderedJson hardware_report_body(const inventory::SystemInfo& info) {
  // Starts as an explicit array so that a machine without disks sends [] and not null, which a
  // default Json would give. `interfaces` and the software list do the same.
  Json disks = Json::array();
  for (const auto& d : info.disks)
    disks.push_back(Json{{"name", d.disk_name},
                         {"model", d.disk_model},
                         {"serial", ""},
                         {"size_gb", d.total_gb},
                         {"available_gb", d.available_gb},
                         {"disk_type", d.disk_type},
                         {"smart_status", d.smart_status}});
  Json interfaces = Json::array();
  for (const auto& n : info.network_interfaces)
    interfaces.push_back(Json{{"name", n.name}, {"mac", n.mac}, {"ip", ""}});
  auto [os_name, os_version] = split_os(info.os);
  // An unknown slot count is sent as null with its key kept, unlike the software entries below,
  // which leave out the keys of unset values.
  auto opt = [](const std::optional<int32_t>& v) { return v ? Json(*v) : Json(nullptr); };
  return sorted(Json{{"cpu_cores", info.cpu_cores},
                     {"cpu_id", info.cpu_id},
                     {"cpu_model", info.cpu_model},
                     {"disks", std::move(disks)},
                     {"external_ip", info.external_ip},
                     {"graphics_card", info.graphics_card},
                     {"hostname", info.hostname},
                     {"internal_ip", info.internal_ip},
                     {"memory_total_gb", info.memory_total_gb},
                     {"memory_total_slots", opt(info.memory_total_slots)},
                     {"memory_used_slots", opt(info.memory_used_slots)},
                     {"motherboard_model", info.motherboard_model},
                     {"motherboard_serial", info.motherboard_serial},
                     {"motherboard_vendor", info.motherboard_vendor},
                     {"network_interfaces", std::move(interfaces)},
                     {"os_name", os_name},
                     {"os_version", os_version}});
}

// The order in this list has no effect on the wire: `disk_model` goes out before `disk_name`,
// because sorted() decides. `smart_details` is nested as an object, not as text.
OrderedJson disk_alert_body(const std::string& cpu_id, const std::string& disk_name,
                            const std::string& disk_model, const std::string& smart_status,
                            const Json& smart_details) {
  return sorted(Json{{"cpu_id", cpu_id},
                     {"disk_name", disk_name},
                     {"disk_model", disk_model},
                     {"disk_serial", ""},
                     {"smart_status", smart_status},
                     {"smart_details", smart_details}});
}

OrderedJson software_list_body(const std::string& cpu_id, const inventory::SoftwareList& list) {
  Json software = Json::array();
  for (const auto& s : list.software) {
    // Name and version are sent for each entry, even when empty; the three optional members get a
    // key only when they hold a value.
    Json e{{"name", s.name}, {"version", s.version}};
    if (s.publisher) e["publisher"] = *s.publisher;
    if (s.install_date) e["install_date"] = *s.install_date;
    if (s.install_location) e["install_location"] = *s.install_location;
    software.push_back(std::move(e));
  }
  // `total_count` is taken from the record and not computed from the array, so whoever fills the
  // list has to keep the two in step.
  return sorted(Json{{"cpu_id", cpu_id},
                     {"collected_at", list.collected_at},
                     {"os_type", list.os_type},
                     {"software", std::move(software)},
                     {"total_count", list.total_count}});
}

// Goes through sorted() like the larger bodies, so an id that is not UTF-8 throws here and the
// caller's build() turns it into an error text.
OrderedJson heartbeat_body(const std::string& cpu_id, const std::string& device_id) {
  return sorted(Json{{"cpu_id", cpu_id}, {"device_id", device_id}});
}

}  // namespace api
