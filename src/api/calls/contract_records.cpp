// The reader of the contract-status reply (apart from the call, so that a fuzzer can feed it
// alone).
#include "api/calls/contract.hpp"
#include "api/client_records.hpp"
#include "util/json.hpp"

namespace api {
namespace {

using util::json::Json;

using util::json::req_i32;

// Reads one element of `bindings`. The kind is checked first because the member lookups below need
// an object.
tl::expected<CustomerBindingInfo, std::string> read_binding(const Json& j) {
  if (!j.is_object())
    return tl::unexpected(std::string("invalid type: ") + j.type_name() +
                          ", expected an object for `bindings`");
  CustomerBindingInfo b;
  util::json::Fields fields;
  fields.read(b.binding_id, req_i32(j, "binding_id"));
  fields.read(b.address_id, util::json::req_string(j, "address_id"));
  fields.read(b.company_name, util::json::req_string(j, "company_name"));
  fields.read(b.city_name, util::json::opt_string(j, "city_name"));
  fields.read(b.district_name, util::json::opt_string(j, "district_name"));
  fields.read(b.address, util::json::opt_string(j, "address"));
  fields.read(b.binding_status, util::json::req_string(j, "binding_status"));
  fields.read(b.contract_status, util::json::req_string(j, "contract_status"));
  fields.read(b.contract_end_date, util::json::opt_string(j, "contract_end_date"));
  fields.read(b.responsible_engineer_name, util::json::opt_string(j, "responsible_engineer_name"));
  // Gives either the filled record or the error that the reads above left in `fields`, so a
  // half-filled binding never leaves this function.
  return fields.result(std::move(b));
}

}  // namespace

// One bad binding fails the whole reply; no shortened list is returned. An empty `bindings` array
// is valid and gives an empty vector.
tl::expected<CustomerContractStatusResponse, std::string> read_customer_contract_status(
    std::string_view text) {
  auto doc = parse_object_reply(text);
  if (!doc) return tl::unexpected(doc.error());
  CustomerContractStatusResponse r;
  // Points into `doc` instead of copying the array, so `doc` has to stay alive until the loop is
  // done.
  const Json* bindings = nullptr;
  util::json::Fields fields;
  fields.read(r.user_id, util::json::req_string(*doc, "user_id"));
  fields.read(r.username, util::json::req_string(*doc, "username"));
  fields.read(r.has_active_contract, util::json::req_bool(*doc, "has_active_contract"));
  fields.read(bindings, util::json::req_array(*doc, "bindings"));
  // Has to come before the loop: `bindings` starts as null and is dereferenced there, so a missing
  // or mistyped array must leave here.
  if (!fields.ok()) return tl::unexpected(fields.error());
  for (const auto& entry : *bindings) {
    auto b = read_binding(entry);
    if (!b) return tl::unexpected(b.error());
    r.bindings.push_back(std::move(*b));
  }
  return r;
}

}  // namespace api
