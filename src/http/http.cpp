#include "http/http.hpp"

#include <curl/curl.h>

#include <mutex>
#include <vector>

#include "http/url_check.hpp"
#include "util/text.hpp"
#include "util/trust_store.hpp"

namespace http {
namespace {

// The process-wide cookie store: a share handle that shares cookies only, with a lock per data
// kind. Connections stay with their easy handle.
class CookieShare {
 public:
  CookieShare() {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    share_ = curl_share_init();
    curl_share_setopt(share_, CURLSHOPT_LOCKFUNC, &CookieShare::lock);
    curl_share_setopt(share_, CURLSHOPT_UNLOCKFUNC, &CookieShare::unlock);
    curl_share_setopt(share_, CURLSHOPT_USERDATA, this);
    curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
  }
  CURLSH* handle() const { return share_; }

 private:
  static void lock(CURL*, curl_lock_data data, curl_lock_access, void* self) {
    static_cast<CookieShare*>(self)->locks_[index(data)].lock();
  }
  static void unlock(CURL*, curl_lock_data data, void* self) {
    static_cast<CookieShare*>(self)->locks_[index(data)].unlock();
  }
  static size_t index(curl_lock_data d) { return static_cast<size_t>(d) % kLocks; }
  static constexpr size_t kLocks = 8;
  CURLSH* share_ = nullptr;
  std::mutex locks_[kLocks];
};

CookieShare& cookie_share() {
  static auto* share = new CookieShare();
  return *share;
}

std::atomic<uint64_t> g_connections{0};

// Idle easy handles, most recently used first, so that a call made after another one gets the
// handle (and the open connection) that the previous call used.
class HandlePool {
 public:
  CURL* take() {
    {
      std::lock_guard lock(m_);
      if (!idle_.empty()) {
        CURL* h = idle_.back();
        idle_.pop_back();
        return h;
      }
    }
    return curl_easy_init();
  }
  void give_back(CURL* h) {
    std::lock_guard lock(m_);
    idle_.push_back(h);
  }

 private:
  std::mutex m_;
  std::vector<CURL*> idle_;
};

HandlePool& handle_pool() {
  static auto* pool = new HandlePool();
  return *pool;
}

struct Transfer {
  const Request* request;
  CURL* handle = nullptr;
  Reply reply;
  bool headers_reported = false;
  bool aborted_by_caller = false;
  long current_status = 0;                      // of the reply whose headers are being read
  std::optional<std::string> redirect_refused;  // why a redirect was not followed
  bool too_large = false;
};

std::string_view trim_crlf(std::string_view s) {
  while (!s.empty() &&
         (s.back() == '\r' || s.back() == '\n' || s.back() == ' ' || s.back() == '\t'))
    s.remove_suffix(1);
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  return s;
}

// "HTTP/1.1 307 Temporary Redirect" -> 307; 0 when unreadable.
long status_of(std::string_view status_line) {
  auto space = status_line.find(' ');
  if (space == std::string_view::npos) return 0;
  long code = 0;
  for (size_t i = space + 1; i < status_line.size() && i < space + 4; ++i) {
    char c = status_line[i];
    if (c < '0' || c > '9') return 0;
    code = code * 10 + (c - '0');
  }
  return code;
}

// Where a redirect of the current reply leads, resolved against the address being fetched;
// empty when it cannot be read.
std::string redirect_target(CURL* h, std::string_view location) {
  char* current = nullptr;
  curl_easy_getinfo(h, CURLINFO_EFFECTIVE_URL, &current);
  std::string target;
  if (CURLU* u = curl_url()) {
    char* out = nullptr;
    if (current != nullptr && curl_url_set(u, CURLUPART_URL, current, 0) == CURLUE_OK &&
        curl_url_set(u, CURLUPART_URL, std::string(location).c_str(), 0) == CURLUE_OK &&
        curl_url_get(u, CURLUPART_URL, &out, 0) == CURLUE_OK) {
      target = out;
      curl_free(out);
    }
    curl_url_cleanup(u);
  }
  return target;
}

size_t on_header(char* data, size_t size, size_t n, void* userp) {
  auto* t = static_cast<Transfer*>(userp);
  std::string_view line(data, size * n);
  if (line.rfind("HTTP/", 0) == 0) {
    // A new reply begins (after a redirect or an interim 1xx): keep only the final one's headers.
    t->reply.headers.clear();
    t->reply.set_cookies.clear();
    t->current_status = status_of(line);
    return size * n;
  }
  auto colon = line.find(':');
  if (colon == std::string_view::npos) return size * n;
  auto name = trim_crlf(line.substr(0, colon));
  auto value = trim_crlf(line.substr(colon + 1));
  if (t->current_status >= 300 && t->current_status <= 399 &&
      util::text::iequals_ascii(name, "location")) {
    // Stopped before libcurl follows it: the request (a sign-in form, a session cookie) would be
    // sent again to whoever the redirect names.
    const std::string target = redirect_target(t->handle, value);
    if (t->request->redirect_refusal) {
      t->redirect_refused = t->request->redirect_refusal(target);
    } else if (!same_origin(t->request->url, target)) {
      t->redirect_refused = CROSS_ORIGIN_REDIRECT;
    }
    if (t->redirect_refused) return 0;
  }
  t->reply.headers.emplace_back(std::string(name), std::string(value));
  if (util::text::iequals_ascii(name, "set-cookie")) t->reply.set_cookies.emplace_back(value);
  return size * n;
}

void report_headers(CURL* h, Transfer* t) {
  if (t->headers_reported) return;
  t->headers_reported = true;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &t->reply.status);
  curl_off_t length = -1;
  curl_easy_getinfo(h, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
  if (length >= 0) t->reply.content_length = static_cast<uint64_t>(length);
  if (t->request->on_headers) t->request->on_headers(t->reply);
}

size_t on_body(char* data, size_t size, size_t n, void* userp);

struct BodyContext {
  CURL* handle;
  Transfer* transfer;
};

size_t on_body(char* data, size_t size, size_t n, void* userp) {
  auto* ctx = static_cast<BodyContext*>(userp);
  auto* t = ctx->transfer;
  report_headers(ctx->handle, t);
  size_t len = size * n;
  if (t->request->abort && t->request->abort->load()) {
    t->aborted_by_caller = true;
    return CURL_WRITEFUNC_ERROR;
  }
  if (t->request->on_chunk) {
    if (!t->request->on_chunk(std::string_view(data, len))) {
      t->aborted_by_caller = true;
      return CURL_WRITEFUNC_ERROR;
    }
  } else {
    if (len > t->request->max_body_bytes - t->reply.body.size()) {
      t->too_large = true;
      return CURL_WRITEFUNC_ERROR;
    }
    t->reply.body.append(data, len);
  }
  return len;
}

int on_progress(void* userp, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* t = static_cast<Transfer*>(userp);
  if (t->request->abort && t->request->abort->load()) {
    t->aborted_by_caller = true;
    return 1;
  }
  return 0;
}

curl_socket_t on_open_socket(void*, curlsocktype, struct curl_sockaddr* addr) {
  ++g_connections;
  return ::socket(addr->family, addr->socktype, addr->protocol);
}

std::optional<std::string> header_value(const Headers& headers, std::string_view name) {
  for (const auto& [n, v] : headers)
    if (util::text::iequals_ascii(n, name)) return v;
  return std::nullopt;
}

// The names of a Cookie header's pairs ("a=1; b=2" -> a, b).
std::vector<std::string> cookie_names(std::string_view cookie_header) {
  std::vector<std::string> names;
  while (!cookie_header.empty()) {
    auto semi = cookie_header.find(';');
    auto pair = util::text::trim(cookie_header.substr(0, semi));
    auto eq = pair.find('=');
    if (eq != std::string_view::npos && eq > 0)
      names.emplace_back(util::text::trim(pair.substr(0, eq)));
    cookie_header =
        semi == std::string_view::npos ? std::string_view() : cookie_header.substr(semi + 1);
  }
  return names;
}

// Drops the store's cookies named in `names`, whatever their domain and path: the request brings
// its own cookie of that name, and two of one name would leave the service to pick one. A cookie
// goes by adding it again already expired (the engine then forgets it).
void forget_store_cookies(CURL* h, const std::vector<std::string>& names) {
  if (names.empty()) return;
  curl_slist* cookies = nullptr;
  if (curl_easy_getinfo(h, CURLINFO_COOKIELIST, &cookies) != CURLE_OK) return;
  std::vector<std::string> expired;
  for (curl_slist* c = cookies; c != nullptr; c = c->next) {
    // Netscape cookie-file line: domain, include subdomains, path, secure, expiry, name, value.
    std::vector<std::string_view> fields;
    std::string_view line(c->data);
    for (size_t pos = 0; fields.size() < 7;) {
      auto tab = line.find('\t', pos);
      fields.push_back(line.substr(pos, tab == std::string_view::npos ? line.npos : tab - pos));
      if (tab == std::string_view::npos) break;
      pos = tab + 1;
    }
    if (fields.size() < 6) continue;
    bool named = false;
    for (const auto& n : names) named = named || fields[5] == n;
    if (!named) continue;
    expired.push_back(std::string(fields[0]) + "\t" + std::string(fields[1]) + "\t" +
                      std::string(fields[2]) + "\t" + std::string(fields[3]) + "\t1\t" +
                      std::string(fields[5]) + "\t");
  }
  curl_slist_free_all(cookies);
  for (const auto& line : expired) curl_easy_setopt(h, CURLOPT_COOKIELIST, line.c_str());
}

}  // namespace

void clear_cookies() {
  CURL* h = handle_pool().take();
  if (h == nullptr) return;
  curl_easy_reset(h);
  curl_easy_setopt(h, CURLOPT_SHARE, cookie_share().handle());
  curl_easy_setopt(h, CURLOPT_COOKIELIST, "ALL");
  handle_pool().give_back(h);
}

std::optional<std::string> Reply::header(std::string_view name) const {
  for (const auto& [n, v] : headers)
    if (util::text::iequals_ascii(n, name)) return v;
  return std::nullopt;
}

Result perform(const Request& request) {
  CURL* h = handle_pool().take();
  if (h == nullptr) return tl::unexpected(std::string("failed to initialise the HTTP client"));
  curl_easy_reset(h);

  Transfer t{&request, h};
  BodyContext body_ctx{h, &t};
  char errbuf[CURL_ERROR_SIZE] = {0};
  // A request that brings its own Cookie header (the stored session) sends it with the store's
  // cookies, in one Cookie header; the store's cookie of the same name gives way to it.
  const std::optional<std::string> own_cookie =
      request.use_cookie_store ? header_value(request.headers, "Cookie") : std::nullopt;
  curl_slist* header_list = nullptr;
  for (const auto& [name, value] : request.headers) {
    if (own_cookie && util::text::iequals_ascii(name, "Cookie")) continue;
    header_list = curl_slist_append(header_list, (name + ": " + value).c_str());
  }
  if (!request.content_type.empty())
    header_list = curl_slist_append(header_list, ("Content-Type: " + request.content_type).c_str());
  // libcurl would otherwise add "Expect: 100-continue" to larger bodies and wait for it.
  header_list = curl_slist_append(header_list, "Expect:");

  if (!request.use_cookie_store) {
    curl_easy_setopt(h, CURLOPT_SHARE, nullptr);
  } else {
    curl_easy_setopt(h, CURLOPT_SHARE, cookie_share().handle());
    curl_easy_setopt(h, CURLOPT_COOKIEFILE, "");  // cookie engine on, nothing read from disk
    if (own_cookie) {
      forget_store_cookies(h, cookie_names(*own_cookie));
      curl_easy_setopt(h, CURLOPT_COOKIE, own_cookie->c_str());
    }
  }
  curl_easy_setopt(h, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errbuf);
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, header_list);
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(h, CURLOPT_MAXREDIRS, 10L);
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  // A redirect never leaves TLS: a 307/308 from an https address to plain http would carry the
  // request body (a password at sign-in) in the clear.
  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR,
                   util::text::istarts_with_ascii(request.url, "https:") ? "https" : "http,https");
  curl_easy_setopt(h, CURLOPT_USERAGENT, "korvane-client/0.7.4");
  // The system's authorities where the library's own default would miss them (macOS).
  if (auto ca = util::tls::ca_file_for()) curl_easy_setopt(h, CURLOPT_CAINFO, ca->c_str());
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &on_header);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &t);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &on_body);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &body_ctx);
  curl_easy_setopt(h, CURLOPT_OPENSOCKETFUNCTION, &on_open_socket);
  if (request.abort) {
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &on_progress);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, &t);
  }
  if (request.timeout)
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeout->count()));
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request.limits.connect.count()));
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, request.limits.stall_bytes_per_second);
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, static_cast<long>(request.limits.stall_time.count()));
  if (request.ipv4_only) curl_easy_setopt(h, CURLOPT_IPRESOLVE, CURL_IPRESOLVE_V4);
  if (request.buffer_size > 0)
    curl_easy_setopt(h, CURLOPT_BUFFERSIZE, static_cast<long>(request.buffer_size));

  const std::string& m = request.method;
  // On a reused connection that closes without a reply libcurl sends the request again; on a new
  // one it reports the failure. Only GETs may be sent twice.
  if (m != "GET") curl_easy_setopt(h, CURLOPT_FRESH_CONNECT, 1L);
  if (m == "GET") {
    curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
  } else if (m == "POST") {
    curl_easy_setopt(h, CURLOPT_POST, 1L);
  } else {
    curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, m.c_str());
  }
  // Methods that carry a body send an empty one as "Content-Length: 0": servers may refuse a
  // PATCH or PUT whose length is not stated.
  if (request.body || m == "POST" || m == "PATCH" || m == "PUT") {
    const std::string& body = request.body ? *request.body : std::string();
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(h, CURLOPT_COPYPOSTFIELDS, body.c_str());
    if (m != "POST") curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, m.c_str());
  }

  CURLcode rc = curl_easy_perform(h);
  if (rc == CURLE_OK) report_headers(h, &t);
  // The reply's status arrived but its body broke off: the request itself was taken.
  long answered = 0;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &answered);
  const bool broke_off = rc != CURLE_OK && !t.aborted_by_caller && !t.too_large &&
                         !request.on_chunk && answered >= 200 &&
                         (rc == CURLE_PARTIAL_FILE || rc == CURLE_RECV_ERROR);
  if (broke_off) report_headers(h, &t);
  curl_slist_free_all(header_list);
  // Leave no dangling pointers into this frame in the pooled handle.
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, nullptr);
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, nullptr);
  curl_easy_setopt(h, CURLOPT_COOKIE, nullptr);
  handle_pool().give_back(h);

  if (broke_off) {
    t.reply.body_incomplete = true;
    return std::move(t.reply);
  }
  if (rc != CURLE_OK) {
    if (t.aborted_by_caller) return tl::unexpected(std::string("transfer aborted"));
    if (t.redirect_refused) return tl::unexpected(*t.redirect_refused);
    if (t.too_large) return tl::unexpected(std::string(REPLY_TOO_LARGE));
    std::string text =
        errbuf[0] != '\0' ? std::string(errbuf) : std::string(curl_easy_strerror(rc));
    return tl::unexpected(text);
  }
  return std::move(t.reply);
}

runtime::Task<Result> fetch(Request request) {
  if (!request.abort) request.abort = std::make_shared<std::atomic<bool>>(false);
  // Named first: g++ 12 mishandles a capturing lambda written inside the co_await expression.
  auto stop = [abort = request.abort] { abort->store(true); };
  auto work = [request = std::move(request)] { return perform(request); };
  co_return co_await runtime::run_blocking(std::move(work), std::move(stop));
}

uint64_t connections_opened() {
  return g_connections.load();
}

}  // namespace http
