#include "api/session.hpp"

#include <chrono>
#include <filesystem>
#include <system_error>

#include "util/atomic_file.hpp"
#include "util/json.hpp"
#include "util/log.hpp"
#include "util/paths.hpp"
#include "util/uuid.hpp"

namespace api {
namespace {

namespace fs = std::filesystem;

// The file holds the session cookie and the broker token: owner-only.
constexpr fs::perms FILE_MODE = fs::perms::owner_read | fs::perms::owner_write;
constexpr fs::perms DIR_MODE = fs::perms::owner_all;

template <class T>
util::json::OrderedJson or_null(const std::optional<T>& v) {
  if (v) return util::json::OrderedJson(*v);
  return nullptr;
}

}  // namespace

tl::expected<SessionData, std::string> parse_session_data(std::string_view text) {
  namespace j = util::json;
  auto doc = j::parse(text);
  if (!doc) return tl::unexpected(doc.error());
  if (!doc->is_object()) return tl::unexpected(std::string("expected a JSON object"));
  SessionData d;
#define KORVANE_READ(field, reader)           \
  {                                           \
    auto v = j::reader(*doc, #field);         \
    if (!v) return tl::unexpected(v.error()); \
    d.field = std::move(*v);                  \
  }
  KORVANE_READ(session_cookie, opt_string)
  KORVANE_READ(user_name, opt_string)
  KORVANE_READ(device_id, req_string)
  KORVANE_READ(remember_me, req_bool)
  KORVANE_READ(expires_at, opt_i64)
  KORVANE_READ(mqtt_token, opt_string)
  KORVANE_READ(mqtt_host, opt_string)
  KORVANE_READ(mqtt_port, opt_u16)
#undef KORVANE_READ
  return d;
}

tl::expected<std::string, std::string> serialize_session_data(const SessionData& d) {
  util::json::OrderedJson j = util::json::OrderedJson::object();
  j["session_cookie"] = or_null(d.session_cookie);
  j["user_name"] = or_null(d.user_name);
  j["device_id"] = d.device_id;
  j["remember_me"] = d.remember_me;
  j["expires_at"] = or_null(d.expires_at);
  j["mqtt_token"] = or_null(d.mqtt_token);
  j["mqtt_host"] = or_null(d.mqtt_host);
  j["mqtt_port"] = or_null(d.mqtt_port);
  try {
    return util::json::dump(j, 2);
  } catch (const std::exception& e) {  // text that is not UTF-8
    return tl::unexpected(std::string(e.what()));
  }
}

int64_t SessionManager::system_now() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

fs::path SessionManager::default_path() {
  fs::path base = util::paths::config_dir().value_or(fs::path("."));
  return base / SESSION_DIR_NAME / SESSION_FILE_NAME;
}

std::shared_ptr<SessionManager> SessionManager::create() {
  return std::make_shared<SessionManager>(default_path());
}

SessionManager::SessionManager(fs::path file, Clock clock)
    : path_(std::move(file)), clock_(std::move(clock)) {
  std::error_code ec;
  const fs::path dir = path_.parent_path();
  if (!dir.empty() && !fs::exists(dir, ec)) {
    if (fs::create_directories(dir, ec))
      fs::permissions(dir, DIR_MODE, fs::perm_options::replace, ec);
  }
  // A save ended before its rename (the process killed) leaves its temporary file, cookie and
  // token included, beside the session file; nothing would ever read or remove it.
  util::remove_leftover_writes(path_);
  if (auto text = util::read_file(path_)) {
    if (auto parsed = parse_session_data(*text)) data_ = std::move(*parsed);
  }
}

bool SessionManager::is_current_locked(int64_t now) const {
  if (!data_.session_cookie) return false;
  return !data_.expires_at || now <= *data_.expires_at;
}

std::optional<std::string> SessionManager::get_cookie() const {
  const int64_t now = clock_();
  std::shared_lock lock(mu_);
  if (!is_current_locked(now)) return std::nullopt;
  return data_.session_cookie;
}

bool SessionManager::has_valid_session() const {
  const int64_t now = clock_();
  std::shared_lock lock(mu_);
  return is_current_locked(now);
}

std::optional<std::string> SessionManager::get_user_name() const {
  std::shared_lock lock(mu_);
  return data_.user_name;
}

std::optional<StoredMqttInfo> SessionManager::get_mqtt_info() const {
  const int64_t now = clock_();
  std::shared_lock lock(mu_);
  if (!is_current_locked(now) || !data_.mqtt_token || !data_.mqtt_host || !data_.mqtt_port)
    return std::nullopt;
  return StoredMqttInfo{*data_.mqtt_token, *data_.mqtt_host, *data_.mqtt_port, data_.device_id};
}

tl::expected<void, std::string> SessionManager::save_session(
    const std::string& cookie, const std::optional<std::string>& user_name,
    const std::string& device_id, bool remember_me) {
  const int64_t now = clock_();
  {
    std::unique_lock lock(mu_);
    data_.session_cookie = cookie;
    data_.user_name = user_name;
    data_.device_id = device_id;
    data_.remember_me = remember_me;
    data_.expires_at =
        remember_me ? std::nullopt : std::optional<int64_t>(now + SESSION_LIFETIME_SECS);
  }
  return save_to_file();
}

tl::expected<void, std::string> SessionManager::save_mqtt_info(const std::string& token,
                                                               const std::string& host,
                                                               uint16_t port) {
  {
    std::unique_lock lock(mu_);
    data_.mqtt_token = token;
    data_.mqtt_host = host;
    data_.mqtt_port = port;
  }
  return save_to_file();
}

std::string SessionManager::get_or_create_device_id() {
  std::string id;
  {
    std::unique_lock lock(mu_);
    if (!data_.device_id.empty()) return data_.device_id;
    data_.device_id = util::uuid_v4();
    id = data_.device_id;
  }
  (void)save_to_file();
  return id;
}

tl::expected<void, std::string> SessionManager::clear() {
  {
    std::unique_lock lock(mu_);
    data_.session_cookie.reset();
    data_.user_name.reset();
    data_.expires_at.reset();
    data_.mqtt_token.reset();
    data_.mqtt_host.reset();
    data_.mqtt_port.reset();
  }
  auto saved = save_to_file();
  if (saved) return saved;
  // A full disk has no room for the new file beside the old one, and the old one holds the cookie
  // and the broker token. The cleared record is shorter: written over the old file in place it
  // needs no new room, and the device id stays with it. A longer one could break off halfway and
  // take the device id with it, so it is not tried.
  std::lock_guard order(save_mu_);
  auto text = serialize_session_data(snapshot());
  std::error_code ec;
  const auto on_disk = std::filesystem::file_size(path_, ec);
  if (!text || ec || text->size() > on_disk || !util::overwrite_file_in_place(path_, *text))
    return saved;
  util::log::warn("session file: " + saved.error() +
                  "; the signed-out record went over the old one");
  return {};
}

tl::expected<void, std::string> SessionManager::save_to_file() const {
  std::lock_guard order(save_mu_);
  SessionData copy = snapshot();
  auto text = serialize_session_data(copy);
  if (!text) return tl::unexpected(text.error());
  util::AtomicWriteOptions options;
  options.mode = FILE_MODE;
  options.stop_before_rename = crash_before_rename_.load();
  return util::write_file_atomically(path_, *text, options);
}

SessionData SessionManager::snapshot() const {
  std::shared_lock lock(mu_);
  return data_;
}

}  // namespace api
