#pragma once
// The page table: every place the window can show, its path, and the page made for it.
#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "services/services.hpp"
#include "ui/component.hpp"

namespace views {

enum class Route { Login, Dashboard, Update, Notifications, SoftwareList, Toolbox, DeviceInfo };

inline constexpr std::array<Route, 7> ALL_ROUTES = {
    Route::Login,        Route::Dashboard, Route::Update,    Route::Notifications,
    Route::SoftwareList, Route::Toolbox,   Route::DeviceInfo};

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
