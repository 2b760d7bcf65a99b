#pragma once
// The frame of every signed-in page: the sidebar (brand, navigation between the pages, the
// signed-in user with the sign-out button) on the left and the page's own content on the right,
// below the window's title bar. The sidebar keeps no state: it shows its properties.
//
// The client always has its dark look, so these pages name the dark colours directly rather than
// through "dark:" variants.
//
// The entries, their order, labels and icons come from the route table (views/route.hpp).
// `SignedInPage` builds the frame for every signed-in page:
//
//   return views::page_frame(
//       views::Sidebar(*this, {user_name, signing_out.get(), on_logout, Route::SoftwareList}),
//       content);
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "ui/component.hpp"
#include "ui/node.hpp"
#include "views/route.hpp"

namespace views {

// The embedded logo shown by the sign-in page and the sidebar.
inline constexpr const char* LOGO_ASSET = "images/korvane_logo.png";

// Element ids, for tests and the page's own styling.
inline constexpr const char* SIDEBAR_ID = "sidebar";
inline constexpr const char* LOGOUT_BUTTON_ID = "logout-button";
inline constexpr const char* UPDATE_BADGE_ID = "update-badge";
inline constexpr const char* USER_NAME_ID = "sidebar-user-name";
// The navigation entry for a route's id: "nav-" + id.
std::string nav_entry_id(std::string_view page);

struct SidebarProps {
  std::string user_name;
  bool is_logging_out = false;
  std::function<void(const ui::PageEvent&)> on_logout;
  // The route of the page showing the sidebar; its entry is highlighted.
  std::optional<Route> current;
  bool has_update = false;
  bool is_mandatory_update = false;
  // While an installation runs the process is about to end: no entry and no sign-out leads away.
  bool locked = false;
};

class Sidebar {
 public:
  // `owner` is the page rendering the sidebar; navigation goes through its router.
  Sidebar(ui::Component& owner, SidebarProps props) : owner_(owner), props_(std::move(props)) {}
  ui::Node render() const;

 private:
  ui::Component& owner_;
  SidebarProps props_;
};

// The row below the title bar: the sidebar and a main area that scrolls on its own.
ui::Node page_frame(const Sidebar& sidebar, ui::Node content);

// A page's main heading (h1). Focusable by script only: after a page is opened from the sidebar
// by keyboard, the page runtime moves focus here, so the next Tab goes on into the page instead
// of starting again at the title bar, and a screen reader reads the new page's name.
inline constexpr const char* PAGE_HEADING_ATTR = "data-page-heading";
ui::Node page_heading();

}  // namespace views
