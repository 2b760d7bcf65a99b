#include "app/page_frame.hpp"

namespace app {

ui::Node PlaceholderPage::render() {
  auto frame = ui::div()
                   .attr("data-route", to_string(route_))
                   .cls("flex h-[calc(100vh-46px)] overflow-hidden bg-gray-900");
  if (with_sidebar_) {
    frame.add(
        ui::aside().cls("w-64 shrink-0 h-[calc(100vh-46px)] flex flex-col bg-gray-800 shadow-lg"));
  }
  frame.add(ui::main().cls("flex-1 h-[calc(100vh-46px)] overflow-y-auto"));
  return frame;
}

}  // namespace app
