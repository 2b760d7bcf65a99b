#pragma once
// The session store: what the client remembers about the signed-in user between runs (session
// cookie, user name, this computer's device id, remember-me and expiry, broker credentials). One
// record in memory behind a reader-writer lock, mirrored into one owner-only JSON file that is
// replaced whole on every save, so a crash mid-write never loses the session or the device id.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

namespace api {

// A session without remember-me lasts this long after sign-in.
inline constexpr int64_t SESSION_LIFETIME_SECS = 43200;

inline constexpr const char* SESSION_DIR_NAME = "korvane-customer-desktop";
inline constexpr const char* SESSION_FILE_NAME = "session.json";

// The record, and the JSON object in the file (keys are the field names, in this order).
struct SessionData {
  std::optional<std::string> session_cookie;
  std::optional<std::string> user_name;
  std::string device_id;  // empty until created
  bool remember_me = false;
  std::optional<int64_t> expires_at;  // whole seconds since the Unix epoch (UTC); none = never
  std::optional<std::string> mqtt_token;
  std::optional<std::string> mqtt_host;
  std::optional<uint16_t> mqtt_port;

  bool operator==(const SessionData&) const = default;
};

// Reads the file's text. A missing `device_id` or `remember_me`, or a value of the wrong type, is
// an error; unknown keys are ignored.
tl::expected<SessionData, std::string> parse_session_data(std::string_view text);
// Two-space pretty JSON, keys in field order, `null` for absent values, no final newline.
tl::expected<std::string, std::string> serialize_session_data(const SessionData& data);

// Broker credentials of a current session, with the device id they belong to.
struct StoredMqttInfo {
  std::string token;
  std::string host;
  uint16_t port = 0;
  std::string device_id;

  bool operator==(const StoredMqttInfo&) const = default;
};

class SessionManager {
 public:
  // Seconds since the Unix epoch; tests substitute their own clock.
  using Clock = std::function<int64_t()>;
  static int64_t system_now();

  // The store in the user's configuration folder ("." when the system names none), joined with
  // SESSION_DIR_NAME. Never fails: an unreadable file gives the default record.
  static std::shared_ptr<SessionManager> create();
  // "<config folder or .>/korvane-customer-desktop/session.json".
  static std::filesystem::path default_path();

  // A store over an explicit file (tests). Creates the folder (owner-only) when missing; any
  // failure there is ignored and shows up at the first save.
  explicit SessionManager(std::filesystem::path file, Clock clock = &SessionManager::system_now);

  SessionManager(const SessionManager&) = delete;
  SessionManager& operator=(const SessionManager&) = delete;

  // The cookie when the session is current (stored and not past its expiry), else none.
  std::optional<std::string> get_cookie() const;
  bool has_valid_session() const;
  // The stored user name, whether or not the session is current.
  std::optional<std::string> get_user_name() const;
  // Present only for a current session with token, host and port all stored.
  std::optional<StoredMqttInfo> get_mqtt_info() const;

  // Stores a fresh sign-in; the expiry is now + SESSION_LIFETIME_SECS unless remember_me.
  // Broker credentials are left as they are. Returns the save's error text on failure (the
  // in-memory record keeps the new values).
  tl::expected<void, std::string> save_session(const std::string& cookie,
                                               const std::optional<std::string>& user_name,
                                               const std::string& device_id, bool remember_me);
  tl::expected<void, std::string> save_mqtt_info(const std::string& token, const std::string& host,
                                                 uint16_t port);
  // The stored device id, or a new random one that is stored and saved (a failed save is
  // ignored).
  std::string get_or_create_device_id();
  // Forgets the session, user name, expiry and broker credentials; keeps the device id and the
  // remember-me choice.
  tl::expected<void, std::string> clear();
  // Writes the current record over the file.
  tl::expected<void, std::string> save_to_file() const;

  const std::filesystem::path& file_path() const { return path_; }
  SessionData snapshot() const;

  // Test seam: saves stop after writing the temporary file, before it replaces the real one, as
  // if the process died there.
  void simulate_crash_before_rename(bool on) { crash_before_rename_ = on; }

 private:
  bool is_current_locked(int64_t now) const;

  std::filesystem::path path_;
  Clock clock_;
  mutable std::shared_mutex mu_;
  SessionData data_;
  // Orders whole saves, so the file always ends with the record of the last save.
  mutable std::mutex save_mu_;
  std::atomic<bool> crash_before_rename_{false};
};

}  // namespace api
