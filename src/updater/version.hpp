#pragma once
// The client's own version, the service's version record, and the check for a newer version.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

#include <tl/expected.hpp>

#include "runtime/runtime.hpp"
#include "updater/semver.hpp"
#include "updater/update_error.hpp"
#include "util/settings.hpp"

// Some GNU dialects predefine `linux` as a macro; it is a member name here.
#ifdef linux
#undef linux
#endif

namespace updater {

// The running client's version; the only source of it.
inline constexpr const char* CURRENT_VERSION = "0.7.4";

// One optional value per platform key.
template <class T>
struct PerPlatform {
  std::optional<T> windows;
  std::optional<T> macos;
  std::optional<T> linux;

  // The member named by `platform` ("windows", "macos", "linux"); none for any other key.
  const std::optional<T>& for_platform(std::string_view platform) const {
    static const std::optional<T> none;
    if (platform == "windows") return windows;
    if (platform == "macos") return macos;
    if (platform == "linux") return linux;
    return none;
  }
  bool operator==(const PerPlatform&) const = default;
};

using DownloadUrls = PerPlatform<std::string>;
using Sha256Checksums = PerPlatform<std::string>;
using FileSizes = PerPlatform<uint64_t>;

struct VersionInfo {
  std::string latest_version;
  std::string minimum_version;
  DownloadUrls download_url;
  Sha256Checksums sha256;
  std::string release_notes;
  std::string release_date;
  bool is_mandatory = false;
  std::optional<FileSizes> file_size;
  // Not a member of the record: the service address it came from, set by the version check. The
  // package address must be https unless both it and this address are loopback ones; empty
  // (unknown) allows https only.
  std::string service_url;

  bool operator==(const VersionInfo&) const = default;
};

// The package size the record gives for `platform`, if any.
inline std::optional<uint64_t> package_size(
    const VersionInfo& info, std::string_view platform = util::settings::platform_key()) {
  if (!info.file_size) return std::nullopt;
  return info.file_size->for_platform(platform);
}

// Reads a version record. Missing required members, wrong kinds and repeated members are errors;
// unknown members are ignored. The error is the reader's description.
tl::expected<VersionInfo, std::string> parse_version_info(std::string_view json_text);

// The state of anything that drives an update from the window.
struct UpdateState {
  struct Idle {
    bool operator==(const Idle&) const = default;
  };
  struct Checking {
    bool operator==(const Checking&) const = default;
  };
  struct UpToDate {
    bool operator==(const UpToDate&) const = default;
  };
  struct UpdateAvailable {
    VersionInfo info;
    bool operator==(const UpdateAvailable&) const = default;
  };
  struct Downloading {
    uint64_t downloaded = 0;
    uint64_t total = 0;  // 0 = unknown
    float percentage = 0;
    bool operator==(const Downloading&) const = default;
  };
  struct Downloaded {
    std::string version;
    std::string file_path;
    bool operator==(const Downloaded&) const = default;
  };
  struct Installing {
    bool operator==(const Installing&) const = default;
  };
  struct Error {
    std::string text;
    bool operator==(const Error&) const = default;
  };
  using Value = std::variant<Idle, Checking, UpToDate, UpdateAvailable, Downloading, Downloaded,
                             Installing, Error>;

  Value value;

  UpdateState() = default;
  template <class T>
  requires std::is_constructible_v<Value, T&&> &&
      (!std::is_same_v<std::remove_cvref_t<T>, UpdateState>)UpdateState(T&& v)
      : value(std::forward<T>(v)) {}

  template <class T>
  bool is() const {
    return std::holds_alternative<T>(value);
  }
  template <class T>
  const T* get_if() const {
    return std::get_if<T>(&value);
  }
  bool operator==(const UpdateState&) const = default;
};

// Parses a version text as a semantic version after stripping every leading lower-case 'v'.
tl::expected<SemVer, UpdateError> parse_version(std::string_view text);

// Fetches the service's version record from "<base>/api/client/version" without the session. The
// base address passes the service's address rule first (https unless loopback); a refused one is
// a network error with the refusal's text, and nothing is sent.
runtime::Task<tl::expected<VersionInfo, UpdateError>> fetch_version_info();
runtime::Task<tl::expected<VersionInfo, UpdateError>> fetch_version_info_from(std::string base_url);

// Answers the record when the service offers a version newer than this one (with `is_mandatory`
// recomputed from the minimum version), none when nothing is newer, or the failure.
runtime::Task<tl::expected<std::optional<VersionInfo>, UpdateError>> check_for_updates();
runtime::Task<tl::expected<std::optional<VersionInfo>, UpdateError>> check_for_updates_from(
    std::string base_url);

// The decision itself, for a record already fetched.
tl::expected<std::optional<VersionInfo>, UpdateError> evaluate_offer(VersionInfo info);

}  // namespace updater
