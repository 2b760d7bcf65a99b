#include "views/route.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "support/linux/page_services.hpp"
#include "support/placeholder_page.hpp"
#include "ui/component.hpp"
#include "unit/views/test_root.hpp"
#include "views/sidebar.hpp"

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
  EXPECT_EQ(seen.size(), views::routes().size());
}

TEST(Route, PathsMatchExactly) {
  test_support::PageServices s;
  for (const char* path : {"", "/Login", "/login/", "//", "/update?x=1", "login", "/device_info"}) {
    EXPECT_FALSE(views::route_from_path(path)) << '"' << path << '"';
    EXPECT_EQ(views::make_page_for_path(path, s.services), nullptr) << '"' << path << '"';
  }
}

TEST(Route, EveryRouteHasAPage) {
  test_support::PageServices s;
  for (const views::RouteInfo& info : views::routes()) {
    EXPECT_NE(views::make_page(info.route, s.services), nullptr) << info.path;
  }
}

// Walks the table: each row is found by its route and its path, paths and ids are unique, and
// a signed-in page's sidebar shows the rows marked for it, in table order, with their labels
// and icons.
TEST(Route, TheTableDrivesPathsIdsAndTheSidebar) {
  std::set<std::string> paths, ids;
  std::vector<const views::RouteInfo*> entries;
  for (const views::RouteInfo& info : views::routes()) {
    EXPECT_EQ(&views::route_info(info.route), &info) << info.path;
    EXPECT_EQ(views::route_from_path(info.path), info.route) << info.path;
    EXPECT_TRUE(paths.insert(info.path).second) << "path twice: " << info.path;
    EXPECT_TRUE(ids.insert(info.id).second) << "id twice: " << info.id;
    EXPECT_FALSE(std::string(info.title).empty()) << info.path;
    if (info.in_sidebar) entries.push_back(&info);
  }
  EXPECT_FALSE(views::route_info(views::Route::Login).in_sidebar);

  test_support::PageServices s;
  s.sign_in("Alice");
  auto make = [&s](const std::string& path) -> std::unique_ptr<ui::Component> {
    auto route = views::route_from_path(path);
    if (!route) return nullptr;
    return std::make_unique<test_support::PlaceholderPage>(*route, s.services);
  };
  ui::testing::Harness h(std::make_unique<views_test::Root>(make, "/update"));
  h.render();
  const ui::Node* nav = h.by_tag("nav");
  ASSERT_NE(nav, nullptr);
  auto links = ui::testing::find_all(*nav, [](const ui::Node& n) {
    return n.kind() == ui::Node::Kind::Element && n.tag() == "a";
  });
  ASSERT_EQ(links.size(), entries.size());
  for (size_t i = 0; i < links.size(); ++i) {
    const views::RouteInfo& info = *entries[i];
    EXPECT_EQ(*links[i]->attr_value("id"), views::nav_entry_id(info.id)) << i;
    EXPECT_EQ(*links[i]->attr_value("href"), info.path) << i;
    ASSERT_GE(links[i]->children().size(), 2u) << i;
    EXPECT_EQ(links[i]->children()[0].inner_text(), info.icon) << i;
    EXPECT_EQ(links[i]->children()[1].inner_text(), info.label) << i;
    EXPECT_EQ(links[i]->attr_value("aria-current") != nullptr, info.route == views::Route::Update)
        << i;
  }
}

}  // namespace
