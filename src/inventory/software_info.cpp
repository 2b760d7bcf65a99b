// The JSON form of the software list.
#include "inventory/software_info.hpp"

namespace inventory {

using util::json::Json;
using util::json::OrderedJson;
using util::json::Result;

OrderedJson to_json(const SoftwareList& list) {
  OrderedJson software = OrderedJson::array();
  for (const auto& s : list.software) {
    OrderedJson e = OrderedJson::object();
    e["name"] = s.name;
    e["version"] = s.version;
    if (s.publisher) e["publisher"] = *s.publisher;
    if (s.install_date) e["install_date"] = *s.install_date;
    if (s.install_location) e["install_location"] = *s.install_location;
    software.push_back(std::move(e));
  }
  OrderedJson j = OrderedJson::object();
  j["collected_at"] = list.collected_at;
  j["os_type"] = list.os_type;
  j["software"] = std::move(software);
  j["total_count"] = list.total_count;
  return j;
}

namespace {

Result<SoftwareInfo> software_from_json(const Json& j) {
  if (!j.is_object())
    return tl::unexpected("invalid type: " + std::string(j.type_name()) +
                          ", expected struct SoftwareInfo");
  SoftwareInfo s;
  auto name = util::json::req_string(j, "name");
  if (!name) return tl::unexpected(name.error());
  auto version = util::json::req_string(j, "version");
  if (!version) return tl::unexpected(version.error());
  auto publisher = util::json::opt_string(j, "publisher");
  if (!publisher) return tl::unexpected(publisher.error());
  auto install_date = util::json::opt_string(j, "install_date");
  if (!install_date) return tl::unexpected(install_date.error());
  auto location = util::json::opt_string(j, "install_location");
  if (!location) return tl::unexpected(location.error());
  return SoftwareInfo{*name, *version, *publisher, *install_date, *location};
}

}  // namespace

Result<SoftwareList> software_list_from_json(const Json& j) {
  if (!j.is_object())
    return tl::unexpected("invalid type: " + std::string(j.type_name()) +
                          ", expected struct SoftwareList");
  SoftwareList list;
  auto collected_at = util::json::req_string(j, "collected_at");
  if (!collected_at) return tl::unexpected(collected_at.error());
  auto os_type = util::json::req_string(j, "os_type");
  if (!os_type) return tl::unexpected(os_type.error());
  auto software = util::json::req_array(j, "software");
  if (!software) return tl::unexpected(software.error());
  auto total = util::json::req_u64(j, "total_count");
  if (!total) return tl::unexpected(total.error());
  list.collected_at = *collected_at;
  list.os_type = *os_type;
  for (const auto& e : **software) {
    auto s = software_from_json(e);
    if (!s) return tl::unexpected(s.error());
    list.software.push_back(std::move(*s));
  }
  list.total_count = *total;
  return list;
}

}  // namespace inventory
