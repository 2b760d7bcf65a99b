#pragma once
// The HTTP layer (libcurl). One process-wide cookie store shared by every request; easy handles
// are pooled so that consecutive requests reuse their connections, while no handle is ever used
// by two threads at once. `perform` blocks; `fetch` runs it on the blocking pool.
//
// Every request ends: it fails when the connection is not made within the connect limit, or when
// nothing moves for the stall limit (a service that accepts and never answers, a body that stops
// halfway). A slow transfer that keeps moving is never cut. A redirect is followed only within the
// request's origin (scheme, host and port): a body or credentials never travel elsewhere.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <tl/expected.hpp>

#include "runtime/runtime.hpp"

namespace http {

using Headers = std::vector<std::pair<std::string, std::string>>;

struct Reply;

// When a request gives up. The defaults are the client's; tests shorten them.
struct Limits {
  std::chrono::milliseconds connect{10'000};
  // Fails when fewer than `stall_bytes_per_second` bytes per second move, in either direction,
  // for `stall_time` in a row (libcurl counts whole seconds).
  std::chrono::seconds stall_time{30};
  long stall_bytes_per_second = 1;
};

// The error text of a redirect that would leave the request's origin.
inline constexpr const char* CROSS_ORIGIN_REDIRECT =
    "the server redirected to another origin; not followed";

struct Request {
  std::string method = "GET";  // GET, POST, PATCH, DELETE, PUT
  std::string url;
  Headers headers;                  // sent as given, in order
  std::optional<std::string> body;  // none: no body (POST then sends an empty one)
  std::string content_type;         // sent when not empty
  // Total time limit for the whole transfer; none: only `limits` end it.
  std::optional<std::chrono::milliseconds> timeout;
  Limits limits;
  bool ipv4_only = false;  // resolve and connect over IPv4 only
  // False: the process-wide cookie store neither adds cookies to this request nor keeps the
  // ones its reply sets (requests that must not carry the service's session).
  bool use_cookie_store = true;
  // Streaming: when set, the body goes here chunk by chunk instead of into Reply::body.
  // Returning false aborts the transfer.
  std::function<bool(std::string_view chunk)> on_chunk;
  // Called once the status and headers of the final reply are known, before the first chunk.
  std::function<void(const Reply&)> on_headers;
  // Setting this flag (from any thread) aborts the transfer within about a second at most.
  std::shared_ptr<std::atomic<bool>> abort;
  size_t buffer_size = 0;  // receive buffer size hint for large downloads; 0 = libcurl's default
};

struct Reply {
  long status = 0;
  Headers headers;                       // names as the server sent them
  std::vector<std::string> set_cookies;  // every Set-Cookie value, in order
  std::string body;                      // empty when streamed
  std::optional<uint64_t> content_length;
  // The connection broke off in the middle of the body (not for streamed requests, which fail):
  // the status stands, the body is a fragment. Callers that read the body must refuse it.
  bool body_incomplete = false;

  // First header with this name (case-insensitive).
  std::optional<std::string> header(std::string_view name) const;
  bool ok() const { return status >= 200 && status <= 299; }
};

// The transport's error text when the request could not be sent or no reply arrived.
using Result = tl::expected<Reply, std::string>;

Result perform(const Request& request);
runtime::Task<Result> fetch(Request request);

// URL-encoded form body of name/value pairs, in order.
std::string form_encode(const std::vector<std::pair<std::string, std::string>>& pairs);
std::string url_encode(std::string_view s);
// Standard reason phrase ("Not Found"); empty for unknown codes.
std::string_view reason_phrase(long status);
// "404 Not Found" (the code alone for unknown codes).
std::string status_text(long status);

// Forgets every cookie of the process-wide store (tests that must not see earlier cookies).
void clear_cookies();

// How many TCP connections this process has opened through the pool so far (for diagnostics and
// tests of connection reuse).
uint64_t connections_opened();

}  // namespace http
