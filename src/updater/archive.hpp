#pragma once
// Unpacking an update package (gzip tar) with the system's `tar`, refusing members that would
// land outside the unpack folder.
#include <filesystem>
#include <string_view>

#include <tl/expected.hpp>

#include "updater/update_error.hpp"

namespace updater {

// True for an absolute member name or one with a ".." component.
bool is_unsafe_member_name(std::string_view name);

// Lists the members first and refuses unsafe names, then extracts into `dest`. A package that
// `tar` cannot read answers the "tar failed" error.
tl::expected<void, UpdateError> unpack_package(const std::filesystem::path& package,
                                               const std::filesystem::path& dest);

}  // namespace updater
