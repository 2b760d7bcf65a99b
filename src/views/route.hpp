#pragma once
// The route table: every place the window can show, each written once in route.cpp with its
// path (the router's address, also its display form), its id (the sidebar entry's element is
// "nav-" + id), its sidebar entry (label and icon, shown in the table's order when `in_sidebar`),
// the title its page shows and the page made for it. Everything else reads the table.
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace services {
struct Services;
}
namespace ui {
class Component;
}

namespace views {

// One row per route in route.cpp, in this order.
enum class Route { Login, Dashboard, Update, Notifications, SoftwareList, Toolbox, DeviceInfo };

struct RouteInfo {
  using MakePage = std::unique_ptr<ui::Component> (*)(services::Services& services);

  Route route;
  const char* path;
  const char* id;
  const char* label;
  const char* icon;
  bool in_sidebar;
  const char* title;
  MakePage make;
};

// Every route, in sidebar order.
std::span<const RouteInfo> routes();
const RouteInfo& route_info(Route route);

// The path of a route; it is also its display form.
std::string_view to_path(Route route);
std::string to_string(Route route);
// The route whose path is exactly `path`.
std::optional<Route> route_from_path(std::string_view path);

// A new page for `route`.
std::unique_ptr<ui::Component> make_page(Route route, services::Services& services);
// The router's factory: a page for a known path, nullptr for anything else.
std::unique_ptr<ui::Component> make_page_for_path(const std::string& path,
                                                  services::Services& services);

}  // namespace views
