#pragma once
// The user's folders. Tests point the environment variables at temporary folders.
#include <filesystem>
#include <optional>
#include <string>

#include <tl/expected.hpp>

namespace util::paths {

// The client's own folder inside the configuration, log and state folders.
inline constexpr const char* CLIENT_FOLDER = "korvane-client";

// Per-user configuration folder: $XDG_CONFIG_HOME or ~/.config on Linux,
// ~/Library/Application Support on macOS. None when the system names none.
std::optional<std::filesystem::path> config_dir();
// $TMPDIR or /tmp.
std::filesystem::path temp_dir();
// The user's cache folder: ~/Library/Caches on macOS, $XDG_CACHE_HOME or ~/.cache elsewhere.
// None without a home.
std::optional<std::filesystem::path> cache_dir();
// The user's own folder for temporary files nobody else may touch (the update package, the
// unpacked bundle, the swap script): $TMPDIR when it names a folder this user owns and no one
// else can write (macOS gives every user one; a missing one is made, owner-only), else the cache
// folder. A shared folder such as /tmp is never the answer: another user could take the names in
// it first. None when neither exists.
std::optional<std::filesystem::path> user_temp_dir();
// $HOME; none when unset.
std::optional<std::filesystem::path> home_dir();
// Where the client's log files go: ~/Library/Logs/korvane-client on macOS,
// $XDG_STATE_HOME/korvane-client or ~/.local/state/korvane-client elsewhere. None without a home.
std::optional<std::filesystem::path> log_dir();

// A folder for files nobody else may touch (the log, the update's folders). Creates `dir`
// (missing parents with default rights, the folder itself 0700) or takes the one there, and
// answers it only when it is a real directory (no symbolic link) owned by this user and not
// writable by group or others: one that another user made or can write would let them swap or
// plant files in it. The error is the system's text or the reason of the refusal.
tl::expected<std::filesystem::path, std::string> ensure_private_folder(
    const std::filesystem::path& dir);

// Who else could change what `path` names: none when `path` (if it exists) and every folder
// above it are owned by root or this user and writable by nobody else; else the first place
// that is not, and why. A group may write only when it is root's or the administrators' ("admin",
// who can act as root anyway: /Applications on macOS). Links are followed first; a part that
// does not exist is judged by the folder that would hold it. For what we name to be run later
// (a login item): a shared temporary folder fails it, as what we name there may be gone and
// made again by anyone.
std::optional<std::string> open_to_others(const std::filesystem::path& path);

// The same for what we open now and that exists (a module we load): a sticky folder owned by
// root or this user (the shared temporary folder) passes as well, as nobody else can remove or
// swap what stands in it; what is below it is judged as above, so a folder another user made
// there fails.
std::optional<std::string> open_to_others_now(const std::filesystem::path& path);

}  // namespace util::paths
