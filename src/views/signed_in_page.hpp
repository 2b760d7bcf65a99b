#pragma once
// The base of every signed-in page. It does what each of them would otherwise repeat:
//   - the session check on every render: without a current session the page shows
//     "正在跳轉到登入頁面..." and sends the user to the sign-in page (once);
//   - the frame: the sidebar with the user's name, the page's entry, the update badge and the
//     sign-out button, and the page's content on the right;
//   - the sign-out task with its busy flag (the button reads "登出中..." until the page is left);
//   - the forced sign-out watch: a ForcedLogout event sends the user to the sign-in page.
// A page renders only its content and starts its own work in `start()`:
//
//   class Toolbox : public views::SignedInPage {
//    public:
//     explicit Toolbox(services::Services& s) : SignedInPage(Route::Toolbox, s) {}
//    private:
//     ui::Node content() override { return ui::div().text("..."); }
//     void start() override { run(load(), [this](auto out) { ... }); }
//   };
//
// Used on the app runtime only, like every component.
#include <string>

#include "services/services.hpp"
#include "ui/component.hpp"
#include "ui/node.hpp"
#include "views/route.hpp"

namespace views {

class SignedInPage : public ui::Component {
 public:
  // `route` is the page's own route: its sidebar entry is highlighted.
  SignedInPage(Route route, services::Services& services);

  ui::Node render() final;
  void mounted() final;

 protected:
  // The page's own content, right of the sidebar; called only while a session is current.
  virtual ui::Node content() = 0;
  // Starts the page's work: called once, after the first render that showed the page with a
  // session (never when the user was sent to sign in).
  virtual void start() {}
  // Pages that follow the notification events themselves turn the frame's watch off and send
  // the user to sign in on ForcedLogout on their own.
  virtual bool follows_forced_logout() const { return true; }
  // Pages whose sidebar sign-out also closes the push connection (the toolbox).
  virtual bool sign_out_disconnects_push() const { return false; }

  // The sidebar's badge on the update entry.
  void set_update_badge(bool has_update, bool is_mandatory);
  // Locks the sidebar (no navigation, no sign-out) while an installation runs.
  void lock_sidebar(bool locked);
  // Signs out and goes to the sign-in page; a failed sign-out is not shown. Calls while one runs
  // do nothing. With `disconnect_push` the push connection is closed as well.
  void sign_out(bool disconnect_push = false);
  // Pushes the sign-in route.
  void go_to_sign_in();

  services::Services& services() const { return services_; }
  api::ApiClient& client() const { return *services_.api; }

 private:
  void watch_forced_logout();

  Route route_;
  services::Services& services_;
  bool redirected_ = false;
  bool started_ = false;
  ui::State<bool> signing_out_{*this, false};
  ui::State<bool> has_update_{*this, false};
  ui::State<bool> is_mandatory_update_{*this, false};
  ui::State<bool> sidebar_locked_{*this, false};
};

}  // namespace views
