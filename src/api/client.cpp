#include "api/client.hpp"

#include <cstdio>
#include <thread>

#include "http/set_cookie.hpp"
#include "http/url_check.hpp"
#include "runtime/collect.hpp"
#include "util/log.hpp"
#include "util/text.hpp"

namespace api {
namespace {

// Storage failures never undo what the service said; they are logged once.
void log_storage(const tl::expected<void, std::string>& saved) {
  // Takes the result of a save or clear and drops it after logging, so callers carry on as if it
  // had worked.
  if (!saved) util::log::warn("session file: " + saved.error());
}

bool cookie_present(const std::vector<std::string>& set_cookies) {
  return extract_session_cookie(set_cookies).has_value();
}

// The '=' is part of the prefix so that a cookie whose name merely begins the same way does not
// match.
constexpr std::string_view SESSION_COOKIE_PREFIX = "tal-session=";

std::string without_trailing_slashes(std::string url) {
  while (!url.empty() && url.back() == '/') url.pop_back();
  return url;
}

// Refuses control characters except tab; a line break in the value would end the header early.
// Bytes from 0x80 up pass, which relies on the unsigned type: as negative values they would count
// as below 0x20.
bool is_valid_header_value(std::string_view v) {
  for (unsigned char c : v)
    if ((c < 0x20 && c != '\t') || c == 0x7F) return false;
  return true;
}

}  // namespace

// ---- construction ------------------------------------------------------------------------

ApiClient::ApiClient(Options options)
    : base_url_(without_trailing_slashes(std::move(options.base_url))),
      // The password and the session cookie must not travel in the clear: only loopback services
      // (development, tests) may be spoken to without TLS.
      base_url_refusal_(http::base_url_refusal(base_url_)),
      session_(std::move(options.session)),
      deps_(std::move(options.deps)),
      limits_(options.limits),
      deadline_(options.deadline),
      sign_out_deadline_(options.sign_out_deadline) {}

// ---- request helpers ---------------------------------------------------------------------

http::Headers ApiClient::build_headers() const {
  auto cookie = session_->get_cookie();
  // A missing or malformed cookie does not fail the request. It goes out without a session and the
  // service decides what to answer.
  if (!cookie || !is_valid_header_value(*cookie)) return {};
  return {{"Cookie", *cookie}};
}

runtime::Task<ApiResult<http::Reply>> ApiClient::send(http::Request request, bool with_session) {
  if (base_url_refusal_) co_return tl::unexpected(ApiError::network(*base_url_refusal_));
  request.limits = limits_;
  if (!request.timeout) request.timeout = deadline_;
  if (with_session) {
    auto headers = build_headers();
    request.headers.insert(request.headers.begin(), headers.begin(), headers.end());
  }
  auto reply = co_await http::fetch(std::move(request));
  if (!reply) co_return tl::unexpected(ApiError::network(reply.error()));
  co_return std::move(*reply);
}

runtime::Task<ApiResult<http::Reply>> ApiClient::get(std::string path, bool with_session) {
  http::Request r;
  r.method = "GET";
  r.url = url(path);
  co_return co_await send(std::move(r), with_session);
}

runtime::Task<ApiResult<http::Reply>> ApiClient::post_json(std::string path,
                                                           const util::json::OrderedJson& body,
                                                           bool with_session) {
  http::Request r;
  r.method = "POST";
  r.url = url(path);
  // Caught here so that callers get one kind of failure, an ApiError, and need no try block around
  // the await.
  try {
    r.body = util::json::dump(body);
  } catch (const std::exception& e) {  // text that is not UTF-8
    co_return tl::unexpected(ApiError::parse(e.what()));
  }
  r.content_type = "application/json";
  co_return co_await send(std::move(r), with_session);
}

runtime::Task<ApiResult<http::Reply>> ApiClient::post_form(
    std::string path, const std::vector<std::pair<std::string, std::string>>& fields,
    bool with_session) {
  http::Request r;
  r.method = "POST";
  r.url = url(path);
  r.body = http::form_encode(fields);
  r.content_type = "application/x-www-form-urlencoded";
  co_return co_await send(std::move(r), with_session);
}

runtime::Task<ApiResult<http::Reply>> ApiClient::send_empty(std::string method, std::string path,
                                                            bool with_session) {
  http::Request r;
  r.method = std::move(method);
  r.url = url(path);
  co_return co_await send(std::move(r), with_session);
}

std::string ApiClient::status_error_text(long status) {
  return "HTTP " + http::status_text(status);
}

ApiResult<void> ApiClient::check_status(const http::Reply& reply) {
  if (reply.ok()) return {};
  return tl::unexpected(ApiError::network(status_error_text(reply.status)));
}

// The view points into `reply`, which must outlive it. A body that broke off is refused even when
// the part received would parse.
ApiResult<std::string_view> ApiClient::whole_body(const http::Reply& reply) {
  if (reply.body_incomplete) return tl::unexpected(ApiError::parse("the reply's body broke off"));
  return std::string_view(reply.body);
}

// ---- sign-in helpers ---------------------------------------------------------------------

std::optional<std::string> extract_session_cookie(const std::vector<std::string>& set_cookies) {
  for (const auto& value : set_cookies) {
    bool printable = true;
    for (unsigned char c : value)
      if (!(c == '\t' || (c >= 0x20 && c <= 0x7E))) printable = false;
    if (!printable || !util::text::starts_with(value, SESSION_COOKIE_PREFIX)) continue;
    // A deletion by Max-Age (a service clearing an old session before it sets the new one) is no
    // session to keep. Expires is not looked at: it is judged by this computer's clock, and a
    // clock that runs ahead would then refuse every sign-in.
    auto parsed = http::parse_set_cookie(value, 0);
    if (!parsed || (parsed->max_age && *parsed->max_age <= 0)) continue;
    return value.substr(0, value.find(';'));
  }
  return std::nullopt;
}

// " AB 12 " becomes "AB_12". Blank text and the placeholder "Unknown" give nothing, as they would
// be shared by many machines; login() then uses the stored device id.
std::optional<std::string> device_id_from_motherboard(std::string_view motherboard_id) {
  std::string id(util::text::trim(motherboard_id));
  if (id.empty() || id == "Unknown") return std::nullopt;
  return util::text::replace_all(std::move(id), " ", "_");
}

namespace {

// `work` is taken by value so that the callable and its captures stay in this frame until the task
// it returned has finished.
runtime::Task<void> delayed(std::chrono::milliseconds delay,
                            std::function<runtime::Task<void>()> work) {
  co_await runtime::sleep_for(delay);
  co_await work();
}

}  // namespace

void run_detached_after(std::chrono::milliseconds delay,
                        std::function<runtime::Task<void>()> work) {
  // Without a thread the next sign-in, start or watchdog tries again.
  runtime::start_own_thread("push start after sign-in", [delay, work = std::move(work)]() mutable {
    // The new thread has no loop of its own, so block_on drives the delay and the work to their
    // end there. The caller does not wait for either.
    runtime::block_on(delayed(delay, std::move(work)));
  });
}

// ---- the sign-in calls -------------------------------------------------------------------

runtime::Task<ApiResult<LoginResponse>> ApiClient::login(std::string username, std::string password,
                                                         bool remember_me) {
  const ClientDeps hooks = deps_;  // copied into the frame, like every hook

  // The inventory starts tool processes: keep it off the caller's loop.
  auto identity = co_await runtime::collect_on_pool(hooks.collect_identity);
  if (!identity)
    co_return tl::unexpected(
        ApiError::network("收集系統資訊失敗: " + runtime::collect_failure_text(identity.error())));

  std::string device_id;
  if (auto from_board = device_id_from_motherboard(identity->motherboard_id))
    device_id = *from_board;
  else
    device_id = session_->get_or_create_device_id();

  const std::vector<std::pair<std::string, std::string>> form = {
      {"username", std::move(username)},
      {"password", std::move(password)},
      {"remember_me", remember_me ? "true" : "false"},
      {"device_type", "desktop"},
      {"device_id", device_id},
      {"device_name", identity->hostname + " (" + identity->os_text + ")"},
      {"cpu_id", identity->cpu_id},
      {"os_info", identity->os_text},
  };
  util::log::debug("sign-in as \"" + form[0].second + "\" from device " + device_id);
  auto sent = co_await post_form("/login", form, /*with_session=*/false);
  if (!sent) {
    util::log::debug("sign-in: " + sent.error().to_string());
    co_return tl::unexpected(sent.error());
  }
  const http::Reply& reply = *sent;
  util::log::debug("sign-in: HTTP " + std::to_string(reply.status) +
                   (cookie_present(reply.set_cookies) ? ", session cookie received" : ""));

  const auto cookie = extract_session_cookie(reply.set_cookies);
  // The body is read before the status is judged: one that broke off is unreadable, whatever
  // the status said.
  auto body = whole_body(reply);
  if (!body) co_return tl::unexpected(body.error());
  auto parsed = read_login_response(*body);

  if (!reply.ok()) {
    if (parsed) co_return std::move(*parsed);
    LoginResponse synthetic;
    synthetic.success = false;
    synthetic.error = "登入失敗 (" + http::status_text(reply.status) + ")";
    co_return synthetic;
  }
  if (!parsed) co_return tl::unexpected(ApiError::parse(parsed.error()));

  if (parsed->success) {
    // Storage failures do not undo a sign-in the service accepted.
    if (cookie) log_storage(session_->save_session(*cookie, parsed->name, device_id, remember_me));
    if (parsed->mqtt) {
      log_storage(
          session_->save_mqtt_info(parsed->mqtt->token, parsed->mqtt->host, parsed->mqtt->port));
      auto self = std::make_shared<ApiClient>(*this);
      auto reconnect = hooks.reconnect_mqtt;
      run_detached_after(std::chrono::seconds(2), [self, reconnect]() { return reconnect(*self); });
    }
  }
  co_return std::move(*parsed);
}

// True means the user stays signed in, not that the service confirmed it. Without a stored session
// the answer is false, with no request and no cleanup.
runtime::Task<bool> ApiClient::verify_session() {
  if (!session_->has_valid_session()) co_return false;
  const ClientDeps hooks = deps_;  // copied into the frame, like every hook

  if (base_url_refusal_) {
    // Not "unreachable": nothing will ever reach the service under this address, so a session
    // kept here would only show pages whose calls all fail, and lead them to ask elsewhere.
    util::log::warn("signed out: " + *base_url_refusal_);
  } else {
    auto reply = co_await get("/api/auth/status");
    // Unreachable or odd answers keep the user signed in.
    if (!reply || reply->body_incomplete) co_return true;
    // The status code is not consulted. An error reply whose body reads as "not authenticated"
    // ends the session, while an unreadable one keeps it.
    auto status = read_auth_status(reply->body);
    if (!status) co_return true;

    if (status->authenticated) {
      if (status->mqtt)
        log_storage(
            session_->save_mqtt_info(status->mqtt->token, status->mqtt->host, status->mqtt->port));
      co_return true;
    }
    util::log::info("the service ended the session");
  }
  // Reached when the address is refused or the service says the session is over. A failed clear is
  // only logged and the result is still false, whereas logout() reports it.
  log_storage(session_->clear());
  // Disconnecting is skipped when no MQTT client was created, so there is nothing to tear down.
  if (hooks.mqtt_created()) {
    auto disconnect = hooks.mqtt_disconnect;
    co_await disconnect();
  }
  co_return false;
}

runtime::Task<ApiResult<void>> ApiClient::logout() {
  const ClientDeps hooks = deps_;  // copied into the frame, like every hook
  // Whatever the service says, or whether it answers at all, the user is signed out here, and
  // before the call: a service that keeps it waiting must not keep the session on disk.
  http::Request goodbye;
  goodbye.method = "POST";
  goodbye.url = url("/logout");
  goodbye.headers = build_headers();
  goodbye.timeout = sign_out_deadline_;
  auto cleared = session_->clear();
  if (hooks.mqtt_created()) {
    auto disconnect = hooks.mqtt_disconnect;
    co_await disconnect();
  }
  (void)co_await send(std::move(goodbye), /*with_session=*/false);
  if (!cleared) co_return tl::unexpected(ApiError::storage(cleared.error()));
  co_return ApiResult<void>{};
}

}  // namespace api
