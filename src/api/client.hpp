#pragma once
// The client's one connection to the provider's service: base address, session store, the
// request helpers every call uses, and the sign-in calls. `main` builds the one the client uses
// (through the wiring) and hands it down in `services::Services`; tests build their own over a
// simulator address and a session file in a temporary folder.
//
// Calls are coroutines (runtime::Task) and may be awaited on any executor: the app runtime, or a
// thread of its own through runtime::block_on, e.g. the start-up check
//   bool ok = runtime::block_on(services.api->verify_session());
// Transfers run on the blocking pool; no lock is held while waiting on the network.
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "api/calls/contract.hpp"
#include "api/calls/notifications.hpp"
#include "api/calls/reporting.hpp"
#include "api/client_deps.hpp"
#include "api/client_records.hpp"
#include "api/session.hpp"
#include "http/http.hpp"
#include "runtime/runtime.hpp"

namespace api {

class ApiClient {
 public:
  struct Options {
    std::string base_url;                     // scheme and host, no path
    std::shared_ptr<SessionManager> session;  // required
    ClientDeps deps;                          // every member required
    http::Limits limits;                      // when a call gives up (tests shorten them)
    // The longest a call may take, however steadily the reply trickles in: a page, the start-up
    // check or a schedule never waits on the service without end.
    std::chrono::milliseconds deadline{60'000};
    // The same for the courtesy call of a sign-out, which ends the session here before it goes.
    std::chrono::milliseconds sign_out_deadline{10'000};
  };

  explicit ApiClient(Options options);

  const std::string& base_url() const { return base_url_; }
  const std::shared_ptr<SessionManager>& session() const { return session_; }
  const ClientDeps& deps() const { return deps_; }

  // `Cookie: <stored cookie>` when a current session is stored and the cookie is a valid header
  // value (no byte below 0x20 other than tab, no 0x7F); otherwise nothing.
  http::Headers build_headers() const;

  // Signs in and registers this computer. Service refusals come back as a LoginResponse with
  // `success` false; only transport, inventory and unreadable-reply failures are errors.
  runtime::Task<ApiResult<LoginResponse>> login(std::string username, std::string password,
                                                bool remember_me);
  // True while the session stays in force: also when the service cannot be reached or answers
  // oddly. An explicit refusal clears the session (device id kept) and disconnects the push
  // connection; so does a service address the client refuses to use, since no call can reach the
  // service under it.
  runtime::Task<bool> verify_session();
  // Always signs out locally, first: the stored session is gone before "/logout" goes out with
  // the cookie it had, whatever that call then does. Fails only when the session file cannot be
  // rewritten.
  runtime::Task<ApiResult<void>> logout();

  // ---- Request helpers for the service calls (also those in src/api/calls/*.cpp) ----------
  // They send the request and wait for the reply; the status is NOT checked (use
  // check_status). A transport failure, or a refused base address, is ApiError::Network with
  // the transport's text (the refusal's). `with_session` adds build_headers(). Every request
  // carries the client's limits, and its deadline unless it has one of its own.
  runtime::Task<ApiResult<http::Reply>> send(http::Request request, bool with_session = true);
  runtime::Task<ApiResult<http::Reply>> get(std::string path, bool with_session = true);
  runtime::Task<ApiResult<http::Reply>> post_json(std::string path,
                                                  const util::json::OrderedJson& body,
                                                  bool with_session = true);
  runtime::Task<ApiResult<http::Reply>> post_form(
      std::string path, const std::vector<std::pair<std::string, std::string>>& fields,
      bool with_session = true);
  // A request without a body: PATCH, DELETE, or POST with an empty body.
  runtime::Task<ApiResult<http::Reply>> send_empty(std::string method, std::string path,
                                                   bool with_session = true);
  // Base address + path (path begins with "/").
  std::string url(std::string_view path) const { return base_url_ + std::string(path); }

  // A status outside 200-299 as ApiError::Network "HTTP 404 Not Found".
  static ApiResult<void> check_status(const http::Reply& reply);
  // "HTTP " + code + reason phrase, as in the error above.
  static std::string status_error_text(long status);
  // The body of a reply that arrived whole; one that broke off is ApiError::Parse.
  static ApiResult<std::string_view> whole_body(const http::Reply& reply);
  // How every call reads its answer: the status (check_status), then the whole body, then
  // `read` on it (a reader of src/api/calls/*_records.cpp, or parse_reply), whose failure text is
  // ApiError::Parse.
  template <class Read>
  static auto read_reply(const http::Reply& reply, Read&& read)
      -> ApiResult<typename std::invoke_result_t<Read&, std::string_view>::value_type> {
    if (auto ok = check_status(reply); !ok) return tl::unexpected(ok.error());
    auto body = whole_body(reply);
    if (!body) return tl::unexpected(body.error());
    auto value = read(*body);
    if (!value) return tl::unexpected(ApiError::parse(std::move(value.error())));
    return std::move(*value);
  }

  // ---- Device reporting, notification, contract and push calls -----------------------------
  // Defined in src/api/calls/*.cpp with the request helpers and read_reply above.

  // Device reports (src/api/calls/). Failures are plain texts; callers drop them.
  // Collects the inventory itself; the result is the service's wished interval in seconds.
  runtime::Task<ReportResult<int32_t>> send_heartbeat();
  runtime::Task<ReportResult<void>> submit_hardware_report(const inventory::SystemInfo& info);
  runtime::Task<ReportResult<void>> submit_disk_alert(std::string cpu_id, std::string disk_name,
                                                      std::string disk_model,
                                                      std::string smart_status,
                                                      util::json::Json smart_details);
  runtime::Task<ReportResult<void>> upload_software_list(const inventory::SoftwareList& list);
  runtime::Task<ReportResult<CollectionConfig>> get_collection_config();
  // Notification list (src/api/calls/notifications.cpp): at most 100 entries in the service's
  // order; the id goes into the path as one percent-encoded segment.
  runtime::Task<ApiResult<std::vector<NotificationItem>>> get_notifications(bool include_read);
  runtime::Task<ApiResult<void>> mark_notification_as_read(std::string notification_id);
  runtime::Task<ApiResult<void>> mark_all_notifications_as_read();
  runtime::Task<ApiResult<void>> delete_notification(std::string notification_id);
  // The customer binding of the signed-in account (src/api/calls/contract.cpp). A status outside
  // 200-299 is ApiError::Network "HTTP ..."; an unreadable reply is ApiError::Parse.
  runtime::Task<ApiResult<CustomerContractStatusResponse>> get_customer_contract_status();

 private:
  std::string base_url_;
  std::optional<std::string> base_url_refusal_;  // why the base address is not used
  std::shared_ptr<SessionManager> session_;
  ClientDeps deps_;
  http::Limits limits_;
  std::chrono::milliseconds deadline_;
  std::chrono::milliseconds sign_out_deadline_;
};

// The cookie text kept for the session: the first Set-Cookie value made only of printable ASCII
// and tabs that starts with "tal-session=", up to its first ";". None when there is none.
std::optional<std::string> extract_session_cookie(const std::vector<std::string>& set_cookies);

// The device id sign-in sends: the motherboard id trimmed, with spaces as "_", unless it is
// blank or "Unknown" (then none: the caller uses the stored device id).
std::optional<std::string> device_id_from_motherboard(std::string_view motherboard_id);

// Runs `work` on a new detached operating-system thread with a runtime of its own, after
// `delay`. Used for the push connection start after sign-in.
void run_detached_after(std::chrono::milliseconds delay, std::function<runtime::Task<void>()> work);

}  // namespace api
