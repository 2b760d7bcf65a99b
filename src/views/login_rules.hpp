#pragma once
// What the sign-in page shows for the outcome of a sign-in.
#include <optional>
#include <string>

#include "api/client_records.hpp"

namespace views::login {

// None when the sign-in succeeded; otherwise the error box text: "無法連接到伺服器: " plus the
// error's display form, the service's reason, or "登入失敗" when it gave none.
std::optional<std::string> login_failure_text(const api::ApiResult<api::LoginResponse>& outcome);

}  // namespace views::login
