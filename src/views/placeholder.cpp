#include "views/placeholder.hpp"

namespace views {

const char* PlaceholderPage::page_id(Route route) {
  switch (route) {
    case Route::Login:
      return "";
    case Route::Dashboard:
      return "dashboard";
    case Route::Update:
      return "update";
    case Route::Notifications:
      return "notifications";
    case Route::SoftwareList:
      return "software";
    case Route::Toolbox:
      return "toolbox";
    case Route::DeviceInfo:
      return "device_info";
  }
  return "";
}

ui::Node PlaceholderPage::content() {
  return ui::div().attr("data-route", to_string(route_));
}

}  // namespace views
