#pragma once
// The frame of a page whose content has not been built yet: the area below the title bar with
// a sidebar column (signed-in pages) and an empty content area.
#include "app/route.hpp"
#include "ui/component.hpp"

namespace app {

class PlaceholderPage : public ui::Component {
 public:
  PlaceholderPage(Route route, bool with_sidebar) : route_(route), with_sidebar_(with_sidebar) {}
  ui::Node render() override;

 private:
  Route route_;
  bool with_sidebar_;
};

}  // namespace app
