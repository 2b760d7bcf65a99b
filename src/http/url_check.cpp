#include "http/url_check.hpp"

#include <curl/curl.h>

#include <memory>
#include <string_view>

namespace http {
namespace {

std::string part(CURLU* u, CURLUPart which) {
  char* value = nullptr;
  if (curl_url_get(u, which, &value, 0) != CURLUE_OK || value == nullptr) return {};
  std::string out = value;
  curl_free(value);
  return out;
}

// 127.x.y.z written as four decimal numbers.
bool is_loopback_v4(std::string_view host) {
  if (host.rfind("127.", 0) != 0) return false;
  int dots = 0;
  bool digit = false;
  for (char c : host) {
    if (c == '.') {
      if (!digit) return false;
      ++dots;
      digit = false;
    } else if (c >= '0' && c <= '9') {
      digit = true;
    } else {
      return false;
    }
  }
  return dots == 3 && digit;
}

}  // namespace

bool is_acceptable_base_url(const std::string& url) {
  std::unique_ptr<CURLU, void (*)(CURLU*)> u(curl_url(), curl_url_cleanup);
  if (!u || curl_url_set(u.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return false;
  const std::string scheme = part(u.get(), CURLUPART_SCHEME);
  const std::string host = part(u.get(), CURLUPART_HOST);
  if (host.empty()) return false;
  if (scheme == "https") return true;
  if (scheme != "http") return false;
  return host == "localhost" || host == "[::1]" || is_loopback_v4(host);
}

}  // namespace http
