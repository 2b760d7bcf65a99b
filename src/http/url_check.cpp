#include "http/url_check.hpp"

#include <curl/curl.h>

#include <memory>
#include <string_view>

#include "util/loopback.hpp"
#include "util/text.hpp"

namespace http {
namespace {

using Url = std::unique_ptr<CURLU, void (*)(CURLU*)>;

// The address as libcurl reads it; null when it is no absolute address.
Url read_url(const std::string& url) {
  Url u(curl_url(), curl_url_cleanup);
  if (!u || curl_url_set(u.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK)
    return Url(nullptr, curl_url_cleanup);
  return u;
}

std::string part(CURLU* u, CURLUPart which, unsigned flags = 0) {
  char* value = nullptr;
  if (curl_url_get(u, which, &value, flags) != CURLUE_OK || value == nullptr) return {};
  std::string out = value;
  curl_free(value);
  return out;
}

// How an address may be used: over https anywhere, over plain http only to a loopback host.
enum class Transport { Https, LoopbackHttp, Refused };
Transport transport_of(const std::string& url) {
  Url u = read_url(url);
  if (!u) return Transport::Refused;
  const std::string scheme = part(u.get(), CURLUPART_SCHEME);
  const std::string host = part(u.get(), CURLUPART_HOST);
  if (host.empty()) return Transport::Refused;
  if (scheme == "https") return Transport::Https;
  if (scheme == "http" && util::is_loopback_host(host)) return Transport::LoopbackHttp;
  return Transport::Refused;
}

}  // namespace

std::optional<std::string> base_url_refusal(const std::string& url) {
  auto refusal = [&url] {
    return "refusing the service address \"" + url +
           "\": it must start with https:// unless its host is a loopback address";
  };
  return transport_of(url) == Transport::Refused ? std::optional(refusal()) : std::nullopt;
}

bool is_acceptable_base_url(const std::string& url) {
  return !base_url_refusal(url);
}

bool has_loopback_host(const std::string& url) {
  Url u = read_url(url);
  return u && util::is_loopback_host(part(u.get(), CURLUPART_HOST));
}

std::optional<std::string> download_url_refusal(const std::string& url,
                                                const std::string& service_url) {
  auto refusal = [&url] {
    return "refusing the package address \"" + url +
           "\": it must start with https:// unless both it and the service are on loopback";
  };
  switch (transport_of(url)) {
    case Transport::Https:
      return std::nullopt;
    case Transport::LoopbackHttp:
      // Plain http only where nothing crosses a network: a loopback package for a loopback
      // service (the service's own address must itself be one the client would use).
      if (transport_of(service_url) != Transport::Refused && has_loopback_host(service_url))
        return std::nullopt;
      return refusal();
    case Transport::Refused:
      break;
  }
  return refusal();
}

bool same_origin(const std::string& a, const std::string& b) {
  Url ua = read_url(a);
  Url ub = read_url(b);
  if (!ua || !ub) return false;
  for (CURLUPart which : {CURLUPART_SCHEME, CURLUPART_HOST, CURLUPART_PORT}) {
    const unsigned flags = which == CURLUPART_PORT ? CURLU_DEFAULT_PORT : 0;
    const std::string x = part(ua.get(), which, flags);
    const std::string y = part(ub.get(), which, flags);
    if (x.empty() || !util::text::iequals_ascii(x, y)) return false;
  }
  return true;
}

}  // namespace http
