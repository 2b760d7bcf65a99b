#include "app/route.hpp"

#include <gtest/gtest.h>

#include <set>

namespace {

TEST(Route, PathsOfTheTableAndBack) {
  struct Case {
    app::Route route;
    const char* path;
  };
  const Case cases[] = {
      {app::Route::Login, "/login"},
      {app::Route::Dashboard, "/"},
      {app::Route::Update, "/update"},
      {app::Route::Notifications, "/notifications"},
      {app::Route::SoftwareList, "/software"},
      {app::Route::Toolbox, "/toolbox"},
      {app::Route::DeviceInfo, "/device-info"},
  };
  std::set<std::string> seen;
  for (const auto& c : cases) {
    EXPECT_EQ(app::to_path(c.route), c.path);
    EXPECT_EQ(app::to_string(c.route), c.path);
    EXPECT_EQ(app::route_from_path(c.path), c.route) << c.path;
    seen.insert(c.path);
  }
  EXPECT_EQ(seen.size(), app::ALL_ROUTES.size());
}

TEST(Route, PathsMatchExactly) {
  for (const char* path : {"", "/Login", "/login/", "//", "/update?x=1", "login", "/device_info"}) {
    EXPECT_FALSE(app::route_from_path(path)) << '"' << path << '"';
    EXPECT_EQ(app::make_page_for_path(path), nullptr) << '"' << path << '"';
  }
}

TEST(Route, EveryRouteHasAPage) {
  for (app::Route route : app::ALL_ROUTES) {
    EXPECT_NE(app::make_page(route), nullptr) << app::to_string(route);
  }
}

}  // namespace
