#include "views/route.hpp"

#include <gtest/gtest.h>

#include <set>

#include "support/page_services.hpp"

namespace {

TEST(Route, PathsOfTheTableAndBack) {
  struct Case {
    views::Route route;
    const char* path;
  };
  const Case cases[] = {
      {views::Route::Login, "/login"},
      {views::Route::Dashboard, "/"},
      {views::Route::Update, "/update"},
      {views::Route::Notifications, "/notifications"},
      {views::Route::SoftwareList, "/software"},
      {views::Route::Toolbox, "/toolbox"},
      {views::Route::DeviceInfo, "/device-info"},
  };
  std::set<std::string> seen;
  for (const auto& c : cases) {
    EXPECT_EQ(views::to_path(c.route), c.path);
    EXPECT_EQ(views::to_string(c.route), c.path);
    EXPECT_EQ(views::route_from_path(c.path), c.route) << c.path;
    seen.insert(c.path);
  }
  EXPECT_EQ(seen.size(), views::ALL_ROUTES.size());
}

TEST(Route, PathsMatchExactly) {
  test_support::PageServices s;
  // Near misses of real paths: other case, a trailing slash, a query, no leading slash, and an
  // underscore where the path has a hyphen.
  for (const char* path : {"", "/Login", "/login/", "//", "/update?x=1", "login", "/device_info"}) {
    EXPECT_FALSE(views::route_from_path(path)) << '"' << path << '"';
    EXPECT_EQ(views::make_page_for_path(path, s.services), nullptr) << '"' << path << '"';
  }
}

TEST(Route, EveryRouteHasAPage) {
  test_support::PageServices s;
  for (views::Route route : views::ALL_ROUTES) {
    EXPECT_NE(views::make_page(route, s.services), nullptr) << views::to_string(route);
  }
}

}  // namespace
