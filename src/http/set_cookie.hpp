#pragma once
// One Set-Cookie header value read as a browser does for expiry: Max-Age wins over Expires; a
// Max-Age of zero or less, or an Expires date in the past, deletes the cookie instead of storing
// an empty one.
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace http {

struct SetCookie {
  std::string name;
  std::string value;
  // Seconds since the epoch when it ends; none: a session cookie.
  std::optional<std::int64_t> expires_at;
  // True when the header deletes the cookie (it has already expired).
  bool deletes = false;
  // The Max-Age attribute when it was readable, in seconds.
  std::optional<std::int64_t> max_age;
};

// None when the value has no "name=" pair. `now` is seconds since the epoch.
std::optional<SetCookie> parse_set_cookie(std::string_view header, std::int64_t now);

}  // namespace http
