#pragma once
// Reply records of the sign-in and session-check calls, and the error of every service call.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

#include "util/json.hpp"

namespace api {

// The error of the service calls: a kind and one text; shown as a fixed prefix plus the text.
struct ApiError {
  enum class Kind { Network, Parse, Storage };
  Kind kind = Kind::Network;
  std::string message;

  static ApiError network(std::string text) { return {Kind::Network, std::move(text)}; }
  static ApiError parse(std::string text) { return {Kind::Parse, std::move(text)}; }
  static ApiError storage(std::string text) { return {Kind::Storage, std::move(text)}; }

  // "網路錯誤: ...", "解析錯誤: ..." or "儲存錯誤: ...".
  std::string to_string() const;
  bool operator==(const ApiError&) const = default;
};

template <class T>
using ApiResult = tl::expected<T, ApiError>;

// Broker credentials handed out by the service.
struct MqttInfo {
  std::string token;
  std::string host;
  uint16_t port = 0;
  bool operator==(const MqttInfo&) const = default;
};

struct LoginResponse {
  bool success = false;
  std::optional<std::string> message;
  std::optional<std::string> error;
  std::optional<std::string> redirect;
  std::optional<std::string> name;
  std::optional<MqttInfo> mqtt;
  bool operator==(const LoginResponse&) const = default;
};

struct AuthStatusResponse {
  bool authenticated = false;
  std::optional<std::string> user_id;
  std::optional<std::string> name;
  std::optional<MqttInfo> mqtt;
};

// A reply body as a JSON document: invalid UTF-8 inside texts is read as U+FFFD, and a body that
// is no JSON document fails with the client's own description (see http::json_body_text). Every
// reader of a service reply starts here.
tl::expected<util::json::Json, std::string> parse_reply(std::string_view text);
// The same, for the replies that must be one JSON object.
tl::expected<util::json::Json, std::string> parse_object_reply(std::string_view text);

// Readers: unknown keys are ignored; a missing required key or a wrong type is an error whose
// text names the key.
tl::expected<MqttInfo, std::string> read_mqtt_info(const util::json::Json& j);
tl::expected<LoginResponse, std::string> read_login_response(std::string_view text);
tl::expected<AuthStatusResponse, std::string> read_auth_status(std::string_view text);

}  // namespace api
