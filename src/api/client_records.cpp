#include "api/client_records.hpp"

namespace api {

std::string ApiError::to_string() const {
  switch (kind) {
    case Kind::Network:
      return "網路錯誤: " + message;
    case Kind::Parse:
      return "解析錯誤: " + message;
    case Kind::Storage:
      return "儲存錯誤: " + message;
  }
  return message;
}

namespace {

namespace j = util::json;

#define KORVANE_TRY(target, expr)               \
  {                                             \
    auto r_ = (expr);                           \
    if (!r_) return tl::unexpected(r_.error()); \
    target = std::move(*r_);                    \
  }

tl::expected<std::optional<MqttInfo>, std::string> opt_mqtt(const j::Json& obj) {
  auto m = j::opt_object(obj, "mqtt");
  if (!m) return tl::unexpected(m.error());
  if (*m == nullptr || (*m)->is_null()) return std::optional<MqttInfo>{};
  auto info = read_mqtt_info(**m);
  if (!info) return tl::unexpected(info.error());
  return std::optional<MqttInfo>(std::move(*info));
}

}  // namespace

tl::expected<MqttInfo, std::string> read_mqtt_info(const j::Json& obj) {
  MqttInfo m;
  KORVANE_TRY(m.token, j::req_string(obj, "token"))
  KORVANE_TRY(m.host, j::req_string(obj, "host"))
  KORVANE_TRY(m.port, j::req_u16(obj, "port"))
  return m;
}

tl::expected<LoginResponse, std::string> read_login_response(std::string_view text) {
  auto doc = j::parse(text);
  if (!doc) return tl::unexpected(doc.error());
  LoginResponse r;
  KORVANE_TRY(r.success, j::req_bool(*doc, "success"))
  KORVANE_TRY(r.message, j::opt_string(*doc, "message"))
  KORVANE_TRY(r.error, j::opt_string(*doc, "error"))
  KORVANE_TRY(r.redirect, j::opt_string(*doc, "redirect"))
  KORVANE_TRY(r.name, j::opt_string(*doc, "name"))
  KORVANE_TRY(r.mqtt, opt_mqtt(*doc))
  return r;
}

tl::expected<AuthStatusResponse, std::string> read_auth_status(std::string_view text) {
  auto doc = j::parse(text);
  if (!doc) return tl::unexpected(doc.error());
  AuthStatusResponse r;
  KORVANE_TRY(r.authenticated, j::req_bool(*doc, "authenticated"))
  KORVANE_TRY(r.user_id, j::opt_string(*doc, "user_id"))
  KORVANE_TRY(r.name, j::opt_string(*doc, "name"))
  KORVANE_TRY(r.mqtt, opt_mqtt(*doc))
  return r;
}

#undef KORVANE_TRY

}  // namespace api
