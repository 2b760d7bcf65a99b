#pragma once
// Folders of the self-update inside the shared temporary folder. Another local user who creates
// one of them first could swap the package or the unpacked bundle between the check and its use,
// so each is made owner-only and refused unless it is our own directory that nobody else can write.
#include <filesystem>
#include <string>

#include <tl/expected.hpp>

namespace updater {

// Creates `dir` (missing parents with default rights, the folder itself 0700) or takes the one
// there, and answers it only when it is a real directory (no symbolic link) owned by this user and
// not writable by group or others. The error is the system's text or the reason of the refusal.
tl::expected<std::filesystem::path, std::string> ensure_private_folder(
    const std::filesystem::path& dir);

}  // namespace updater
