/*
 * Fetches the customer contract status when the page starts and turns the answer into one
 * ContractView, which content() hands to the markup functions.
 */
#include "views/device_info.hpp"

#include <utility>

#include "views/device_info_parts.hpp"
#include "views/device_info_texts.hpp"

namespace views::device_info {

DeviceInfo::DeviceInfo(services::Services& services) : SignedInPage(Route::DeviceInfo, services) {}

void DeviceInfo::start() {
  run([this] { return client().get_customer_contract_status(); },
      [this](ui::Outcome<api::ApiResult<api::CustomerContractStatusResponse>> out) {
        // Starts with both optionals empty, so the finished view holds either a contract or an
        // error.
        ContractView next;
        next.loading = false;
        if (out && *out) {
          next.contract = std::move(**out);
        } else {
          // A failed task and an error from the service end in the same wording.
          std::string why = out ? out->error().to_string() : out.error();
          next.error = std::string(texts::FETCH_FAILED_PREFIX) + why;
        }
        view_.set(std::move(next));
      });
}

ui::Node DeviceInfo::content() {
  return device_info_content(view_.get());
}

}  // namespace views::device_info
