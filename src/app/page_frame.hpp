#pragma once
// A page whose content has not been built yet. Signed-in routes show the page frame (the
// sidebar, so the user can move on, and an empty content area) and send the user to the sign-in
// page when no session is current; the sign-in route shows an empty area.
#include "api/client.hpp"
#include "app/route.hpp"
#include "ui/component.hpp"

namespace app {

class PlaceholderPage : public ui::Component {
 public:
  explicit PlaceholderPage(Route route, api::ApiClient& client = api::API_CLIENT())
      : route_(route), client_(client) {}
  ui::Node render() override;

  // The sidebar's identifier for a route ("update", "device_info", ...); empty for sign-in.
  static const char* page_id(Route route);

 private:
  void logout();

  Route route_;
  api::ApiClient& client_;
  ui::State<bool> signing_out_{*this, false};
  bool redirected_ = false;
};

}  // namespace app
