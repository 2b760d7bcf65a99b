/*
 * Each render gives one of three results: a bare dark area for sign-in, the same area plus a push
 * to sign-in when the session is not valid, or the sidebar frame around an empty area. The
 * sidebar's logout callback leads to `logout()`, whose task also ends with a push to sign-in.
 * `signing_out_` links the two: it feeds the sidebar's state and blocks a second sign-out.
 */
#include "app/page_frame.hpp"

#include "ui/router.hpp"
#include "views/sidebar.hpp"
#include "views/texts.hpp"

namespace app {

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
  // Reached only by a value outside the enumerators above; with no default label, compilers can
  // warn when a new route is left out.
  return "";
}

ui::Node PlaceholderPage::render() {
  if (route_ == Route::Login) {
    return ui::div().attr("data-route", to_string(route_)).cls("h-[calc(100vh-46px)] bg-gray-900");
  }
  if (!client_.session()->has_valid_session()) {
    // A page may render again before the route changes, so the flag limits this to one push per
    // page object.
    if (!redirected_) {
      redirected_ = true;
      router().push(to_string(Route::Login));
    }
    return ui::div().attr("data-route", to_string(route_)).cls("h-[calc(100vh-46px)] bg-gray-900");
  }
  views::dashboard::SidebarProps props;
  props.user_name =
      client_.session()->get_user_name().value_or(std::string(views::texts::DEFAULT_USER_NAME));
  props.is_logging_out = signing_out_.get();
  props.on_logout = [this](const ui::PageEvent&) { logout(); };
  props.current_page = page_id(route_);
  auto frame = views::dashboard::page_frame(views::dashboard::Sidebar(*this, std::move(props)),
                                            ui::div().attr("data-route", to_string(route_)));
  return frame;
}

void PlaceholderPage::logout() {
  if (signing_out_.get()) return;
  signing_out_.set(true);
  auto run = [this, alive = life()]() -> runtime::Task<void> {
    // A sign-out that throws is swallowed, so the user still reaches the sign-in page.
    try {
      (void)co_await client_.logout();
    } catch (...) {
    }
    // The page may be destroyed during the await, so this check comes before anything else is done
    // for it.
    if (alive.expired()) co_return;
    router().push(to_string(Route::Login));
  };
  scope().spawn(std::move(run));
}

}  // namespace app
