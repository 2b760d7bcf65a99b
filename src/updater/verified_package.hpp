#pragma once
// Packages this process has downloaded and verified, with their checksums. Installation checks
// the file again right before it is handed to the updater or unpacked: a file changed since the
// download, or one this process never verified, is refused.
#include <filesystem>
#include <string>

#include <tl/expected.hpp>

#include "updater/update_error.hpp"

namespace updater {

// Records `package` as verified against `sha256` (lowercase hexadecimal). Thread-safe.
void remember_verified_package(const std::filesystem::path& package, std::string sha256);

// Nothing when `package` was verified by this process and still has that checksum; otherwise
// `ChecksumMismatch` (or `Io` when it cannot be read).
tl::expected<void, UpdateError> recheck_verified_package(const std::filesystem::path& package);

}  // namespace updater
