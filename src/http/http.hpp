#pragma once
// The HTTP layer (libcurl). One process-wide cookie store shared by every request; easy handles
// are pooled so that consecutive requests reuse their connections, while no handle is ever used
// by two threads at once. `perform` blocks; `fetch` runs it on the blocking pool.
//
// Every request ends: it fails when the connection is not made within the connect limit, or when
// nothing moves for the stall limit (a service that accepts and never answers, a body that stops
// halfway). A slow transfer that keeps moving is never cut. A redirect is followed only within the
// request's origin (scheme, host and port): a body or credentials never travel elsewhere.
//
// A request other than a GET always goes out on a new connection: libcurl sends a request again
// by itself when a reused connection closes without a reply, and a sign-in, a report or a
// notification action must reach the service at most once. GETs keep reusing connections.
//
// A reply held in memory is bounded (`max_body_bytes`): one past the bound is an error, never a
// memory use the service decides.
#include <atomic>
#include <chrono>
#include <cstddef>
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
// The error text of a reply larger than its request's bound.
inline constexpr const char* REPLY_TOO_LARGE = "the reply is larger than the client accepts";
// The bound of a reply held in memory: far above any reply of the service.
inline constexpr std::size_t MAX_BODY_BYTES = 8 * 1024 * 1024;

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
  // ones its reply sets (requests that must not carry the service's session). True with a
  // "Cookie" header among `headers`: that header's cookies go out with the store's, and stand
  // for any cookie of the store with the same name.
  bool use_cookie_store = true;
  // When set, decides which redirects are followed in place of the same-origin rule: the refusal
  // text for a target that must not be fetched, none to follow it. Only for requests that carry
  // nothing of the user's (no cookie, no header of theirs): a package download.
  std::function<std::optional<std::string>(const std::string& target)> redirect_refusal;
  // The largest body kept in Reply::body; more is the error REPLY_TOO_LARGE. Streamed bodies
  // (`on_chunk`) are the callback's to bound.
  std::size_t max_body_bytes = MAX_BODY_BYTES;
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
// `perform` on the blocking pool. Cancelling the awaiting task aborts the transfer (within about a
// second), so a page that is left frees its pool threads instead of leaving them to a slow service.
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
