#pragma once
// Which service addresses the client may speak to: https anywhere, plain http only to a loopback
// host (development and tests). The address is read by libcurl's own URL parser, the one that
// will later connect, so user info, odd ports or encodings cannot make one host pass for another.
#include <string>

namespace http {

bool is_acceptable_base_url(const std::string& url);

}  // namespace http
