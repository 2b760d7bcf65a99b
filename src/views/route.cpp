#include "views/route.hpp"

#include <array>
#include <cstddef>

#include "views/dashboard.hpp"
#include "views/device_info.hpp"
#include "views/login.hpp"
#include "views/notifications.hpp"
#include "views/software_list.hpp"
#include "views/toolbox.hpp"
#include "views/update.hpp"

namespace views {
namespace {

template <class Page>
std::unique_ptr<ui::Component> make(services::Services& services) {
  return std::make_unique<Page>(services);
}

constexpr std::array<RouteInfo, 7> ROUTES = {{
    {Route::Login, "/login", "login", "", "", false, "客戶登入", &make<login::Login>},
    {Route::Dashboard, "/", "dashboard", "儀表板", "📊", true, "系統資訊儀表板",
     &make<dashboard::Dashboard>},
    {Route::Update, "/update", "update", "軟體更新", "🔄", true, "軟體更新", &make<update::Update>},
    {Route::Notifications, "/notifications", "notifications", "通知中心", "🔔", true, "通知中心",
     &make<notifications::Notifications>},
    {Route::SoftwareList, "/software", "software", "軟體清單", "📦", true, "軟體清單",
     &make<software_list::SoftwareList>},
    {Route::Toolbox, "/toolbox", "toolbox", "工具箱", "🧰", true, "系統工具箱",
     &make<toolbox::Toolbox>},
    {Route::DeviceInfo, "/device-info", "device_info", "詳細資訊", "📋", true, "詳細資訊",
     &make<device_info::DeviceInfo>},
}};

// A route's row is found by its value.
constexpr bool rows_in_route_order() {
  for (std::size_t i = 0; i < ROUTES.size(); ++i) {
    if (ROUTES[i].route != static_cast<Route>(i)) return false;
  }
  return true;
}
static_assert(rows_in_route_order());

}  // namespace

std::span<const RouteInfo> routes() {
  return ROUTES;
}

const RouteInfo& route_info(Route route) {
  return ROUTES[static_cast<std::size_t>(route)];
}

std::string_view to_path(Route route) {
  return route_info(route).path;
}

std::string to_string(Route route) {
  return std::string(to_path(route));
}

std::optional<Route> route_from_path(std::string_view path) {
  for (const RouteInfo& info : ROUTES) {
    if (info.path == path) return info.route;
  }
  return std::nullopt;
}

std::unique_ptr<ui::Component> make_page(Route route, services::Services& services) {
  return route_info(route).make(services);
}

std::unique_ptr<ui::Component> make_page_for_path(const std::string& path,
                                                  services::Services& services) {
  auto route = route_from_path(path);
  if (!route) return nullptr;
  return make_page(*route, services);
}

}  // namespace views
