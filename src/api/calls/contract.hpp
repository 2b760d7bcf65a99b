#pragma once
// The customer binding of the signed-in account, as the service reports it at
// GET /api/customer/contract-status, and the strict reader of that reply.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

namespace api {

struct CustomerBindingInfo {
  int32_t binding_id = 0;
  std::string address_id;
  std::string company_name;
  std::optional<std::string> city_name;
  std::optional<std::string> district_name;
  std::optional<std::string> address;
  std::string binding_status;
  std::string contract_status;
  std::optional<std::string> contract_end_date;
  std::optional<std::string> responsible_engineer_name;
  bool operator==(const CustomerBindingInfo&) const = default;
};

struct CustomerContractStatusResponse {
  std::string user_id;
  std::string username;
  bool has_active_contract = false;
  std::vector<CustomerBindingInfo> bindings;
  bool operator==(const CustomerContractStatusResponse&) const = default;
};

// Reads the reply body. Required members must be present with their kind; optional ones may be
// absent or null; repeated members, a wrong kind or a binding id outside 32 bits are errors whose
// text names the member. Unknown members are ignored.
tl::expected<CustomerContractStatusResponse, std::string> read_customer_contract_status(
    std::string_view text);

}  // namespace api
