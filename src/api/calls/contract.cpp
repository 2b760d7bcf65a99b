// The contract-status call.
#include "api/calls/contract.hpp"
#include "api/client.hpp"

namespace api {

// Each stage ends the call on failure: transport, then status, then a body that broke off, then
// the reader, whose plain text is wrapped as a parse error to fit ApiError.
runtime::Task<ApiResult<CustomerContractStatusResponse>> ApiClient::get_customer_contract_status() {
  auto reply = co_await get("/api/customer/contract-status");
  if (!reply) co_return tl::unexpected(reply.error());
  if (auto ok = check_status(*reply); !ok) co_return tl::unexpected(ok.error());
  auto body = whole_body(*reply);
  if (!body) co_return tl::unexpected(body.error());
  auto read = read_customer_contract_status(*body);
  if (!read) co_return tl::unexpected(ApiError::parse(read.error()));
  co_return std::move(*read);
}

}  // namespace api
