#pragma once
// A signed-in page whose content has not been built yet: the frame with the sidebar (so the user
// can move on) and an empty content area marked with its route.
#include "services/services.hpp"
#include "views/route.hpp"
#include "views/signed_in_page.hpp"

namespace views {

class PlaceholderPage : public SignedInPage {
 public:
  PlaceholderPage(Route route, services::Services& services)
      : SignedInPage(page_id(route), services), route_(route) {}

  // The sidebar's identifier for a route ("update", "device_info", ...); empty for sign-in.
  static const char* page_id(Route route);

 private:
  ui::Node content() override;

  Route route_;
};

}  // namespace views
