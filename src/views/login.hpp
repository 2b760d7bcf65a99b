#pragma once
// The sign-in page: account and password form with remember-me, the error box, and a check of a
// stored session when the page opens (the dashboard replaces the page when it holds).
#include <string>

#include "api/client.hpp"
#include "services/services.hpp"
#include "ui/component.hpp"

namespace views::login {

// Form element ids.
inline constexpr const char* USERNAME_ID = "username";
inline constexpr const char* PASSWORD_ID = "password";
inline constexpr const char* REMEMBER_ME_ID = "remember-me";
inline constexpr const char* ERROR_BOX_ID = "login-error";
inline constexpr const char* SUBMIT_ID = "login-submit";

class Login : public ui::Component {
 public:
  explicit Login(services::Services& services);
  ~Login() override;

  ui::Node render() override;
  void mounted() override;

 private:
  ui::Node brand_column() const;
  ui::Node card();
  void submit(const ui::PageEvent& event);
  void check_stored_session();

  api::ApiClient& client_;
  std::function<runtime::Task<void>()> reconnect_push_;
  ui::State<bool> session_checked_{*this, false};
  ui::State<std::string> account_{*this, {}};
  ui::State<std::string> password_{*this, {}};
  ui::State<std::string> error_message_{*this, {}};
  ui::State<bool> busy_{*this, false};
  ui::State<bool> remember_me_{*this, true};
};

}  // namespace views::login
