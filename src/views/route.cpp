#include "views/route.hpp"

#include "views/dashboard.hpp"
#include "views/device_info.hpp"
#include "views/login.hpp"
#include "views/notifications.hpp"
#include "views/software_list.hpp"
#include "views/toolbox.hpp"
#include "views/update.hpp"

namespace views {

std::string_view to_path(Route route) {
  switch (route) {
    case Route::Login:
      return "/login";
    case Route::Dashboard:
      return "/";
    case Route::Update:
      return "/update";
    case Route::Notifications:
      return "/notifications";
    case Route::SoftwareList:
      return "/software";
    case Route::Toolbox:
      return "/toolbox";
    case Route::DeviceInfo:
      return "/device-info";
  }
  return "/";
}

std::string to_string(Route route) {
  return std::string(to_path(route));
}

std::optional<Route> route_from_path(std::string_view path) {
  for (Route route : ALL_ROUTES) {
    if (to_path(route) == path) return route;
  }
  return std::nullopt;
}

std::unique_ptr<ui::Component> make_page(Route route, services::Services& services) {
  // Pages arrive one by one; until a page exists its route shows the empty frame.
  switch (route) {
    case Route::Login:
      return std::make_unique<login::Login>(services);
    case Route::Dashboard:
      return std::make_unique<dashboard::Dashboard>(services);
    case Route::Update:
      return std::make_unique<update::Update>(services);
    case Route::Notifications:
      return std::make_unique<notifications::Notifications>(services);
    case Route::SoftwareList:
      return std::make_unique<software_list::SoftwareList>(services);
    case Route::Toolbox:
      return std::make_unique<toolbox::Toolbox>(services);
    case Route::DeviceInfo:
      return std::make_unique<device_info::DeviceInfo>(services);
  }
  return nullptr;
}

std::unique_ptr<ui::Component> make_page_for_path(const std::string& path,
                                                  services::Services& services) {
  auto route = route_from_path(path);
  if (!route) return nullptr;
  return make_page(*route, services);
}

}  // namespace views
