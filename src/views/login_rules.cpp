#include "views/login_rules.hpp"

#include "views/texts.hpp"

namespace views::login {

std::optional<std::string> login_failure_text(const api::ApiResult<api::LoginResponse>& outcome) {
  if (!outcome) return std::string(texts::CANNOT_CONNECT_PREFIX) + outcome.error().to_string();
  if (outcome->success) return std::nullopt;
  // An empty reason would leave the box hidden after a failed sign-in.
  if (outcome->error && !outcome->error->empty()) return *outcome->error;
  return std::string(texts::LOGIN_FAILED);
}

}  // namespace views::login
