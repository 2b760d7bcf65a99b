#include "api/client_records.hpp"

#include "http/json_body.hpp"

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

tl::expected<std::optional<MqttInfo>, std::string> opt_mqtt(const j::Json& obj) {
  auto m = j::opt_object(obj, "mqtt");
  if (!m) return tl::unexpected(m.error());
  if (*m == nullptr || (*m)->is_null()) return std::optional<MqttInfo>{};
  auto info = read_mqtt_info(**m);
  if (!info) return tl::unexpected(info.error());
  return std::optional<MqttInfo>(std::move(*info));
}

}  // namespace

tl::expected<j::Json, std::string> parse_reply(std::string_view text) {
  auto doc = j::parse(http::json_body_text(text));
  if (!doc) return tl::unexpected(http::json_syntax_error(doc.error()));
  return std::move(*doc);
}

tl::expected<j::Json, std::string> parse_object_reply(std::string_view text) {
  auto doc = parse_reply(text);
  if (doc && !doc->is_object()) return tl::unexpected(std::string("expected a JSON object"));
  return doc;
}

tl::expected<MqttInfo, std::string> read_mqtt_info(const j::Json& obj) {
  MqttInfo m;
  j::Fields fields;
  fields.read(m.token, j::req_string(obj, "token"));
  fields.read(m.host, j::req_string(obj, "host"));
  fields.read(m.port, j::req_u16(obj, "port"));
  return fields.result(std::move(m));
}

tl::expected<LoginResponse, std::string> read_login_response(std::string_view text) {
  auto doc = parse_reply(text);
  if (!doc) return tl::unexpected(doc.error());
  LoginResponse r;
  j::Fields fields;
  fields.read(r.success, j::req_bool(*doc, "success"));
  fields.read(r.message, j::opt_string(*doc, "message"));
  fields.read(r.error, j::opt_string(*doc, "error"));
  fields.read(r.redirect, j::opt_string(*doc, "redirect"));
  fields.read(r.name, j::opt_string(*doc, "name"));
  fields.read(r.mqtt, opt_mqtt(*doc));
  return fields.result(std::move(r));
}

tl::expected<AuthStatusResponse, std::string> read_auth_status(std::string_view text) {
  auto doc = parse_reply(text);
  if (!doc) return tl::unexpected(doc.error());
  AuthStatusResponse r;
  j::Fields fields;
  fields.read(r.authenticated, j::req_bool(*doc, "authenticated"));
  fields.read(r.user_id, j::opt_string(*doc, "user_id"));
  fields.read(r.name, j::opt_string(*doc, "name"));
  fields.read(r.mqtt, opt_mqtt(*doc));
  return fields.result(std::move(r));
}

}  // namespace api
