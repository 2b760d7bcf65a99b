#pragma once
// A signed-in page with nothing of its own: the frame with the sidebar and an empty content area
// marked with its route, for tests of what every signed-in page shares.
#include "services/services.hpp"
#include "ui/node.hpp"
#include "views/route.hpp"
#include "views/signed_in_page.hpp"

namespace test_support {

class PlaceholderPage : public views::SignedInPage {
 public:
  PlaceholderPage(views::Route route, services::Services& services)
      : SignedInPage(route, services), route_(route) {}

 private:
  ui::Node content() override { return ui::div().attr("data-route", views::to_string(route_)); }

  views::Route route_;
};

}  // namespace test_support
