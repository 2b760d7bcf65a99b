// The sidebar: highlight, update badge, sign-out button and navigation.
#include <gtest/gtest.h>

#include <chrono>

#include "unit/views/test_root.hpp"
#include "views/sidebar.hpp"

namespace {

using ui::testing::Harness;
using views::Route;
using views::SidebarProps;

// A page that shows only the frame with the sidebar built from the props it is given.
class FramePage : public ui::Component {
 public:
  FramePage(SidebarProps props, int* logouts) : props_(std::move(props)), logouts_(logouts) {
    // Replaces any handler in the given props, so a click on the sign-out button only raises the
    // count. The handler holds this object's address, so the page must stay where it was created.
    props_.on_logout = [this](const ui::PageEvent&) { ++*logouts_; };
  }
  ui::Node render() override {
    return views::page_frame(views::Sidebar(*this, props_), ui::p().id("content").text("content"));
  }

 private:
  SidebarProps props_;
  // Borrowed from the fixture, which must outlive any click on this page.
  int* logouts_;
};

struct SidebarTest : ::testing::Test {
  // Not reset by show(), so it adds up over all the pages of one test.
  int logouts = 0;
  std::unique_ptr<Harness> h;

  void show(SidebarProps props) {
    auto make = [this, props](const std::string& path) -> std::unique_ptr<ui::Component> {
      if (path == "/frame") return std::make_unique<FramePage>(props, &logouts);
      return nullptr;
    };
    views_test::keep(std::move(h));
    h = std::make_unique<Harness>(std::make_unique<views_test::Root>(make, "/frame"),
                                  ui::ViewOptions{std::chrono::milliseconds(0)});
    h->run_until_idle();
  }
  const ui::Node* entry(const char* page) { return h->by_id(views::nav_entry_id(page)); }
  // A missing entry fails the test by its name (and counts as not current).
  std::vector<std::string> active_entries() {
    std::vector<std::string> out;
    for (const char* p :
         {"dashboard", "update", "notifications", "software", "toolbox", "device_info"}) {
      const ui::Node* e = entry(p);
      if (!e) {
        ADD_FAILURE() << "no sidebar entry " << p;
        continue;
      }
      if (e->attr_value("aria-current")) out.push_back(p);
    }
    return out;
  }
};

TEST_F(SidebarTest, ShowsBrandEntriesAndUser) {
  show({.user_name = "王小明", .current = Route::Dashboard});
  for (const char* label : {"儀表板", "軟體更新", "通知中心", "軟體清單", "工具箱", "詳細資訊"})
    EXPECT_TRUE(h->by_text(label)) << label;
  EXPECT_TRUE(h->by_text("客戶端工具"));
  EXPECT_TRUE(h->by_text("已登入"));
  const ui::Node* logo = h->by_attr("alt", "Korvane資訊 Logo");
  ASSERT_TRUE(logo);
  EXPECT_EQ(*logo->attr_value("src"), "/assets/images/korvane_logo.png");
  const ui::Node* name = h->by_id(views::USER_NAME_ID);
  ASSERT_TRUE(name);
  EXPECT_EQ(name->inner_text(), "王小明");
  EXPECT_TRUE(name->has_class("truncate"));  // long names end in an ellipsis
  EXPECT_TRUE(h->by_id("content"));
}

TEST_F(SidebarTest, LandmarksAndKeyboardStops) {
  show({.user_name = "王小明", .current = Route::Dashboard});
  // Navigation for the sidebar's entries, main for the content; the page's own heading is the
  // only first-level one.
  const ui::Node* nav = h->by_tag("nav");
  ASSERT_TRUE(nav);
  EXPECT_TRUE(ui::testing::find_by_id(*nav, views::nav_entry_id("dashboard")));
  const ui::Node* main = h->by_tag("main");
  ASSERT_TRUE(main);
  EXPECT_TRUE(ui::testing::find_by_id(*main, "content"));
  EXPECT_FALSE(ui::testing::find_by_tag(*h->by_id(views::SIDEBAR_ID), "h1"));
  // The content takes focus, so that a keyboard can scroll it where nothing in it does.
  ASSERT_TRUE(main->attr_value("tabindex"));
  EXPECT_EQ(*main->attr_value("tabindex"), "0");
  // Every entry is a link with an address: reachable with Tab.
  for (const char* p :
       {"dashboard", "update", "notifications", "software", "toolbox", "device_info"}) {
    const ui::Node* e = entry(p);
    ASSERT_TRUE(e) << "no sidebar entry " << p;
    EXPECT_EQ(e->tag(), "a") << p;
    EXPECT_TRUE(e->attr_value("href")) << p;
  }
}

TEST_F(SidebarTest, HighlightsExactlyTheCurrentPage) {
  show({.current = Route::SoftwareList});
  EXPECT_EQ(active_entries(), std::vector<std::string>{"software"});
  ASSERT_TRUE(entry("software"));
  ASSERT_TRUE(entry("dashboard"));
  EXPECT_TRUE(entry("software")->has_class("font-medium"));
  EXPECT_FALSE(entry("dashboard")->has_class("font-medium"));
  // A route without an entry, and no route at all, highlight nothing.
  for (std::optional<Route> current :
       {std::optional<Route>(Route::Login), std::optional<Route>()}) {
    show({.current = current});
    EXPECT_TRUE(active_entries().empty());
  }
}

TEST_F(SidebarTest, UpdateBadgeFollowsTheFlags) {
  struct Case {
    bool has_update, mandatory;
    const char* badge;  // nullptr: none
  };
  for (Case c : {Case{true, false, "dot"}, Case{true, true, "mandatory"},
                 Case{false, true, nullptr}, Case{false, false, nullptr}}) {
    show({.current = Route::Dashboard,
          .has_update = c.has_update,
          .is_mandatory_update = c.mandatory});
    const ui::Node* badge = h->by_id(views::UPDATE_BADGE_ID);
    if (c.badge == nullptr) {
      EXPECT_FALSE(badge) << c.has_update << c.mandatory;
      continue;
    }
    ASSERT_TRUE(badge) << c.badge;
    EXPECT_EQ(*badge->attr_value("data-badge"), c.badge);
    // It pulses; a badge with text pulses by a halo, so the text keeps its contrast.
    EXPECT_TRUE(badge->has_class(std::string(c.badge) == "mandatory" ? "animate-pulse-halo"
                                                                     : "animate-pulse"));
    EXPECT_EQ(badge->inner_text(), std::string(c.badge) == "mandatory" ? "強制" : "");
    ASSERT_TRUE(entry("update"));
    EXPECT_TRUE(entry("update")->has_class("relative"));
  }
}

TEST_F(SidebarTest, SignOutButtonAndItsBusyState) {
  show({.current = Route::Dashboard});
  const ui::Node* button = h->by_id(views::LOGOUT_BUTTON_ID);
  ASSERT_TRUE(button);
  EXPECT_EQ(button->inner_text(), "登出");
  EXPECT_FALSE(button->attr_value("disabled"));
  EXPECT_TRUE(h->click(button));
  h->run_until_idle();
  EXPECT_EQ(logouts, 1);

  show({.is_logging_out = true, .current = Route::Dashboard});
  button = h->by_id(views::LOGOUT_BUTTON_ID);
  EXPECT_EQ(button->inner_text(), "登出中...");
  EXPECT_TRUE(button->attr_value("disabled"));
  EXPECT_FALSE(h->click(button));
  h->run_until_idle();
  EXPECT_EQ(logouts, 1);
}

TEST_F(SidebarTest, EntriesPushTheirRoutesAlsoForTheCurrentPage) {
  show({.current = Route::Dashboard});
  const std::pair<const char*, const char*> expected[] = {
      {"update", "/update"},   {"notifications", "/notifications"}, {"software", "/software"},
      {"toolbox", "/toolbox"}, {"device_info", "/device-info"},     {"dashboard", "/"}};
  // Counts history entries to prove that each click pushes instead of replacing. Every round adds
  // two, one for the click and one for the way back: from a depth of 1, the first click gives 2,
  // the return 3 and the next click 4.
  size_t depth = views_test::router_of(*h).history().size();
  // The dashboard is marked as current throughout, so its row shows that the highlighted entry
  // still navigates.
  for (auto [page, path] : expected) {
    ASSERT_TRUE(h->click(entry(page))) << page;
    h->run_until_idle();
    EXPECT_EQ(views_test::router_of(*h).current_path(), path);
    EXPECT_EQ(views_test::router_of(*h).history().size(), ++depth);
    ASSERT_TRUE(h->by_id("marker")) << page;
    // The sidebar exists only on /frame, so the test must return there before it can click the
    // next entry.
    views_test::router_of(*h).push("/frame");
    h->run_until_idle();
    ++depth;
  }
}

// Locked (an installation runs): no entry leads anywhere and the sign-out button is inert.
TEST_F(SidebarTest, LockedOffersNoWayOut) {
  show({.current = Route::Update, .locked = true});
  for (const char* page :
       {"dashboard", "update", "notifications", "software", "toolbox", "device_info"}) {
    const ui::Node* link = entry(page);
    ASSERT_TRUE(link) << page;
    EXPECT_FALSE(link->attr_value("href")) << page;
    const std::string* disabled = link->attr_value("aria-disabled");
    EXPECT_TRUE(disabled && *disabled == "true") << page;
    EXPECT_FALSE(h->click(link)) << page;
    h->run_until_idle();
    EXPECT_EQ(views_test::router_of(*h).current_path(), "/frame") << page;
  }
  const ui::Node* button = h->by_id(views::LOGOUT_BUTTON_ID);
  ASSERT_TRUE(button);
  EXPECT_TRUE(button->attr_value("disabled"));
  EXPECT_FALSE(h->click(button));
  h->run_until_idle();
  EXPECT_EQ(logouts, 0);
}

}  // namespace
