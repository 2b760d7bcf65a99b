#pragma once
// The device information page ("/device-info"): which customer the account is bound to (fetched
// once per display from the service), the provider's contact details with its messenger QR code,
// and the service hours. No actions of its own besides the sidebar's sign-out.
#include <optional>
#include <string>

#include "api/calls/contract.hpp"
#include "services/services.hpp"
#include "views/signed_in_page.hpp"

namespace views::device_info {

// What the bound-customer card shows.
struct ContractView {
  bool loading = true;
  std::optional<std::string> error;
  std::optional<api::CustomerContractStatusResponse> contract;
};

class DeviceInfo : public SignedInPage {
 public:
  explicit DeviceInfo(services::Services& services);

 private:
  ui::Node content() override;
  void start() override;

  ui::State<ContractView> view_{*this, {}};
};

}  // namespace views::device_info
