// The contract-status call and its reply reader.
#include "api/calls/contract.hpp"

#include <limits>

#include "api/client.hpp"
#include "util/json.hpp"

namespace api {
namespace {

using util::json::Json;

#define TRY(dst, expr)                          \
  do {                                          \
    auto r_ = (expr);                           \
    if (!r_) return tl::unexpected(r_.error()); \
    dst = std::move(*r_);                       \
  } while (0)

using util::json::req_i32;

tl::expected<CustomerBindingInfo, std::string> read_binding(const Json& j) {
  if (!j.is_object())
    return tl::unexpected(std::string("invalid type: ") + j.type_name() +
                          ", expected an object for `bindings`");
  CustomerBindingInfo b;
  TRY(b.binding_id, req_i32(j, "binding_id"));
  TRY(b.address_id, util::json::req_string(j, "address_id"));
  TRY(b.company_name, util::json::req_string(j, "company_name"));
  TRY(b.city_name, util::json::opt_string(j, "city_name"));
  TRY(b.district_name, util::json::opt_string(j, "district_name"));
  TRY(b.address, util::json::opt_string(j, "address"));
  TRY(b.binding_status, util::json::req_string(j, "binding_status"));
  TRY(b.contract_status, util::json::req_string(j, "contract_status"));
  TRY(b.contract_end_date, util::json::opt_string(j, "contract_end_date"));
  TRY(b.responsible_engineer_name, util::json::opt_string(j, "responsible_engineer_name"));
  return b;
}

}  // namespace

tl::expected<CustomerContractStatusResponse, std::string> read_customer_contract_status(
    std::string_view text) {
  auto doc = util::json::parse(text);
  if (!doc) return tl::unexpected(doc.error());
  if (!doc->is_object()) return tl::unexpected(std::string("expected a JSON object"));
  CustomerContractStatusResponse r;
  TRY(r.user_id, util::json::req_string(*doc, "user_id"));
  TRY(r.username, util::json::req_string(*doc, "username"));
  TRY(r.has_active_contract, util::json::req_bool(*doc, "has_active_contract"));
  const Json* bindings = nullptr;
  TRY(bindings, util::json::req_array(*doc, "bindings"));
  for (const auto& entry : *bindings) {
    CustomerBindingInfo b;
    TRY(b, read_binding(entry));
    r.bindings.push_back(std::move(b));
  }
  return r;
}

runtime::Task<ApiResult<CustomerContractStatusResponse>> ApiClient::get_customer_contract_status() {
  auto reply = co_await get("/api/customer/contract-status");
  if (!reply) co_return tl::unexpected(reply.error());
  if (auto ok = check_status(*reply); !ok) co_return tl::unexpected(ok.error());
  auto read = read_customer_contract_status(reply->body);
  if (!read) co_return tl::unexpected(ApiError::parse(read.error()));
  co_return std::move(*read);
}

}  // namespace api
