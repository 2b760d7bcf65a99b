#pragma once
// Which addresses the client may speak to. The service: https anywhere, plain http only to a
// loopback host (development and tests). A package named by the service's version record: https,
// or plain http to a loopback host when the service itself is on loopback; a package's redirects
// follow the same rule. Every other redirect: only within one origin. Addresses are read by
// libcurl's own URL parser, the one that will later connect, so user info, odd ports or
// encodings cannot make one host pass for another.
#include <optional>
#include <string>

namespace http {

// Why the service address `url` must not be used; none when it may.
std::optional<std::string> base_url_refusal(const std::string& url);
bool is_acceptable_base_url(const std::string& url);

// Why the package address `url` must not be used for a service at `service_url` (where the
// version record came from; empty when unknown, which allows https only); none when it may.
std::optional<std::string> download_url_refusal(const std::string& url,
                                                const std::string& service_url);

// Whether the address's host is a loopback one: "localhost", 127.0.0.0/8 or [::1].
bool has_loopback_host(const std::string& url);

// Whether two absolute addresses share scheme, host and port (a missing port is the scheme's).
// False when either cannot be read.
bool same_origin(const std::string& a, const std::string& b);

}  // namespace http
