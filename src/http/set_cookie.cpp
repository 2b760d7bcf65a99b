#include "http/set_cookie.hpp"

#include <curl/curl.h>

#include <charconv>
#include <string>

#include "util/text.hpp"

namespace http {

std::optional<SetCookie> parse_set_cookie(std::string_view header, std::int64_t now) {
  auto semi = header.find(';');
  std::string_view pair = util::text::trim(header.substr(0, semi));
  auto eq = pair.find('=');
  if (eq == std::string_view::npos) return std::nullopt;
  SetCookie c;
  c.name = std::string(util::text::trim(pair.substr(0, eq)));
  c.value = std::string(util::text::trim(pair.substr(eq + 1)));
  if (c.name.empty()) return std::nullopt;

  std::optional<std::int64_t> max_age;
  std::optional<std::int64_t> expires;
  std::string_view rest =
      semi == std::string_view::npos ? std::string_view() : header.substr(semi + 1);
  while (!rest.empty()) {
    auto next = rest.find(';');
    std::string_view attr = util::text::trim(rest.substr(0, next));
    rest = next == std::string_view::npos ? std::string_view() : rest.substr(next + 1);
    auto aeq = attr.find('=');
    std::string_view key = util::text::trim(attr.substr(0, aeq));
    std::string_view val =
        aeq == std::string_view::npos ? std::string_view() : util::text::trim(attr.substr(aeq + 1));
    if (util::text::iequals_ascii(key, "Max-Age")) {
      std::int64_t seconds = 0;
      bool negative = !val.empty() && val.front() == '-';
      std::string_view digits = negative ? val.substr(1) : val;
      auto [p, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), seconds);
      if (digits.empty() || p != digits.data() + digits.size())
        continue;  // ignored, as browsers do
      if (ec == std::errc::result_out_of_range)
        seconds = INT64_MAX / 2;
      else if (ec != std::errc())
        continue;
      max_age = negative ? -seconds : seconds;
    } else if (util::text::iequals_ascii(key, "Expires")) {
      std::string date(val);
      time_t t = curl_getdate(date.c_str(), nullptr);
      if (t != -1) expires = static_cast<std::int64_t>(t);
    }
  }
  c.max_age = max_age;
  if (max_age) {
    c.deletes = *max_age <= 0;
    c.expires_at = c.deletes ? now : now + *max_age;
  } else if (expires) {
    c.deletes = *expires <= now;
    c.expires_at = *expires;
  }
  return c;
}

}  // namespace http
