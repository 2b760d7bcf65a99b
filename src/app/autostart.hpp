#pragma once
// The Linux counterpart of the macOS login item: an XDG autostart entry
// (<configuration folder>/autostart/korvane-client.desktop) that starts the client hidden at
// login. Written at most once per user account: a marker file records that it was attempted, an
// entry already present from a package or the user is left alone, and the marker is written
// whatever happened, except for an executable in a place others can write. Blocking and short;
// it reports nothing to anyone.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

#include "runtime/runtime.hpp"

namespace app {

inline constexpr const char* AUTOSTART_FILE_NAME = "korvane-client.desktop";
inline constexpr const char* LOGIN_MARKER_NAME = ".launch_login_configured";
inline constexpr const char* LOGIN_MARKER_TEXT = "configured";

struct AutostartOptions {
  // The per-user configuration folder; none: the paths are taken relative to the working folder.
  std::optional<std::filesystem::path> config_dir;
  // The running executable's path.
  std::function<tl::expected<std::filesystem::path, std::string>()> executable;
};
// The options of this process: the user's configuration folder and the running executable.
AutostartOptions default_autostart_options();

std::filesystem::path autostart_entry_path(const std::optional<std::filesystem::path>& config_dir);
std::filesystem::path login_marker_path(const std::optional<std::filesystem::path>& config_dir);

// The entry's text: a desktop entry running `executable --hidden`, the path quoted for the Exec
// key. None for a path the format cannot carry (a line break).
std::optional<std::string> autostart_entry(const std::filesystem::path& executable);

// The executable an entry of ours names: `text` is exactly what `autostart_entry` writes for it.
// None for any other text (a package's entry, one the user edited).
std::optional<std::filesystem::path> our_entry_executable(std::string_view text);

// Sets the entry up once per user account, for an executable whose place only root or the user
// can change (util::paths::open_to_others): from anywhere else nothing is written or marked, and
// the reason is logged. At every start an entry of ours that names another executable is
// rewritten for this one, or removed when it names a place others can write and this one may not
// take its place; an entry that is not ours is left as it is.
void setup_autostart_once(const AutostartOptions& options = default_autostart_options());

// The chore as the root component runs it: a short wait after start-up, then the setup on the
// blocking pool.
runtime::Task<void> run_autostart_chore(
    std::function<runtime::Task<void>(std::chrono::steady_clock::duration)> sleep);

}  // namespace app
