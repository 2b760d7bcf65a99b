#pragma once
// Folders of the self-update, in the user's own temporary folder (util::paths::user_temp_dir).
// Another local user who creates one of them first could swap the package or the unpacked bundle
// between the check and its use, so each is made owner-only and refused unless it is our own
// directory that nobody else can write.
#include <filesystem>
#include <string>

#include <tl/expected.hpp>

namespace updater {

// util::paths::ensure_private_folder: created owner-only, or taken only when it is a real
// directory of this user that no one else can write. The error is the system's text or the
// reason of the refusal.
tl::expected<std::filesystem::path, std::string> ensure_private_folder(
    const std::filesystem::path& dir);

}  // namespace updater
