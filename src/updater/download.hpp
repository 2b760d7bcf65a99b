#pragma once
// Fetching this platform's update package into the update folder, with progress, and checking it
// against the SHA-256 the service published.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

#include "runtime/channel.hpp"
#include "runtime/runtime.hpp"
#include "updater/update_error.hpp"
#include "updater/version.hpp"
#include "util/settings.hpp"

namespace updater {

struct DownloadProgress {
  uint64_t downloaded = 0;  // bytes written so far
  uint64_t total = 0;       // Content-Length, or 0 when the server sent none
  float percentage = 0;     // downloaded / total * 100 in float; 0 when total is 0
  bool operator==(const DownloadProgress&) const = default;
};

using ProgressChannel = runtime::Channel<DownloadProgress>;
// Room the update page gives its progress channel.
inline constexpr size_t PROGRESS_CAPACITY = 100;

// "<temp>/korvane-update", created when missing.
tl::expected<std::filesystem::path, UpdateError> get_update_temp_dir();

// "korvane-client-<latest_version>.tar.gz", the version as the service sent it when it is made of
// letters, digits and ".-+_" and is at most PACKAGE_VERSION_MAX long; any other character becomes
// "_", and a longer version is cut and ends in a digest of the whole.
inline constexpr size_t PACKAGE_VERSION_MAX = 64;
std::string package_file_name(const VersionInfo& info);

// True when the file's lower-case hexadecimal SHA-256 equals `expected` byte for byte. Blocking.
tl::expected<bool, UpdateError> verify_file_checksum(const std::filesystem::path& path,
                                                     std::string_view expected);

// "1023 bytes", "1.50 KB", "5.00 MB", "2.00 GB".
std::string format_file_size(uint64_t bytes);

// Downloads and verifies the package for `platform`, answering its path. The package address
// must be https, or loopback when `info.service_url` is (a refusal is a network error and nothing
// is fetched); a redirect is followed to another host under the same rule (a CDN). A package
// larger than the record's `file_size`, when it gives one, is a network error. A complete package
// that matches the checksum is reused without a request. When `progress` is given, a message
// follows every chunk (waiting while the channel is full) and the channel is closed when this ends;
// a closed channel only drops messages. Cancelling the awaiter stops the transfer promptly.
runtime::Task<tl::expected<std::filesystem::path, UpdateError>> download_update(
    VersionInfo info, std::optional<ProgressChannel> progress = std::nullopt,
    std::string platform = util::settings::platform_key());

}  // namespace updater
