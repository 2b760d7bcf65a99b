#pragma once
// The user's folders. Tests point the environment variables at temporary folders.
#include <filesystem>
#include <optional>

namespace util::paths {

// Per-user configuration folder: $XDG_CONFIG_HOME or ~/.config on Linux,
// ~/Library/Application Support on macOS. None when the system names none.
std::optional<std::filesystem::path> config_dir();
// $TMPDIR or /tmp.
std::filesystem::path temp_dir();
// $HOME; none when unset.
std::optional<std::filesystem::path> home_dir();
// Where the client's log files go: ~/Library/Logs/korvane-client on macOS,
// $XDG_STATE_HOME/korvane-client or ~/.local/state/korvane-client elsewhere. None without a home.
std::optional<std::filesystem::path> log_dir();

}  // namespace util::paths
