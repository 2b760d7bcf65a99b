// The contract-status call.
#include "api/calls/contract.hpp"
#include "api/client.hpp"

namespace api {

runtime::Task<ApiResult<CustomerContractStatusResponse>> ApiClient::get_customer_contract_status() {
  auto reply = co_await get("/api/customer/contract-status");
  if (!reply) co_return tl::unexpected(reply.error());
  co_return read_reply(*reply, read_customer_contract_status);
}

}  // namespace api
