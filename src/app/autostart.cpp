/*
 * Sets up starting at login on a Linux desktop by writing an autostart entry and then a marker
 * that stops later runs from trying again. The chore waits, moves to the blocking pool and calls
 * the setup there, which checks the marker, builds the entry's text from the executable's path and
 * writes it. Failures go to the debug log only, and the marker is still attempted after them.
 */
#include "app/autostart.hpp"

#include "updater/launcher.hpp"
#include "util/atomic_file.hpp"
#include "util/log.hpp"
#include "util/paths.hpp"

namespace app {
namespace {

namespace fs = std::filesystem;

constexpr const char* ENTRY_NAME =
    "Korvane\xE8\xB3\x87\xE8\xA8\x8A\xE5\xAE\xA2\xE6\x88\xB6\xE7\xAB\xAF";

fs::path base(const std::optional<fs::path>& config_dir) {
  return config_dir ? *config_dir : fs::path();
}

// One argument of an Exec key: in double quotes, with `"`, `` ` ``, `$` and `\` escaped by a
// backslash; then, as the key's value is itself a string, every backslash doubled; and `%`
// doubled, as a lone one starts a field code.
std::string exec_argument(const std::string& arg) {
  // Two passes, because the value is unescaped twice when read: first as a string, then as a
  // quoted argument. For example, /opt/a$b becomes "/opt/a\$b" in the first pass and "/opt/a\\$b"
  // in the second, while 50% ends up as 50%%. Swapping the passes would leave the backslashes
  // added for quoting undoubled.
  std::string quoted = "\"";
  for (char c : arg) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted.push_back('\\');
    quoted.push_back(c);
  }
  quoted.push_back('"');
  std::string out;
  for (char c : quoted) {
    if (c == '\\')
      out += "\\\\";
    else if (c == '%')
      out += "%%";
    else
      out.push_back(c);
  }
  return out;
}

void write_marker(const std::optional<fs::path>& config_dir) {
  auto marker = login_marker_path(config_dir);
  std::error_code ec;
  // The error code is not read here; if the folder could not be made, the write below fails and
  // logs that.
  if (marker.has_parent_path()) fs::create_directories(marker.parent_path(), ec);
  if (auto w = util::write_file_atomically(marker, LOGIN_MARKER_TEXT); !w)
    util::log::debug("autostart marker not written: " + w.error());
}

}  // namespace

AutostartOptions default_autostart_options() {
  AutostartOptions o;
  o.config_dir = util::paths::config_dir();
  o.executable = []() -> tl::expected<fs::path, std::string> {
    auto exe = updater::current_executable();
    if (!exe) return tl::unexpected(std::string("cannot find the running executable"));
    return *exe;
  };
  return o;
}

fs::path autostart_entry_path(const std::optional<fs::path>& config_dir) {
  return base(config_dir) / "autostart" / AUTOSTART_FILE_NAME;
}

fs::path login_marker_path(const std::optional<fs::path>& config_dir) {
  return base(config_dir) / LOGIN_MARKER_FOLDER / LOGIN_MARKER_NAME;
}

std::optional<std::string> autostart_entry(const fs::path& executable) {
  auto path = executable.string();
  // A line break would end the Exec line early and turn the rest of the path into a line of its
  // own.
  if (path.empty() || path.find_first_of("\r\n") != std::string::npos) return std::nullopt;
  return std::string(
             "[Desktop Entry]\n"
             "Type=Application\n"
             "Name=") +
         ENTRY_NAME +
         "\n"
         "Exec=" +
         exec_argument(path) +
         " --hidden\n"
         "Icon=korvane-client\n"
         "Terminal=false\n"
         "X-GNOME-Autostart-enabled=true\n";
}

void setup_autostart_once(const AutostartOptions& options) {
  std::error_code ec;
  // With an error code, exists() returns false instead of throwing, so a marker that cannot be
  // checked counts as absent and the setup goes on.
  if (fs::exists(login_marker_path(options.config_dir), ec)) return;
  auto entry_path = autostart_entry_path(options.config_dir);
  // An entry already there (from a package, an earlier run or the user) is left as it is.
  if (!fs::exists(entry_path, ec)) {
    auto exe = options.executable ? options.executable()
                                  : tl::expected<fs::path, std::string>(tl::unexpect, "none");
    // Filled by the condition of the second branch, so the branches after it can dereference it.
    // The chain stops at the first step that fails.
    std::optional<std::string> text;
    if (!exe) {
      util::log::debug("autostart: " + exe.error());
    } else if (!(text = autostart_entry(*exe))) {
      util::log::debug("autostart: the executable's path cannot stand in a desktop entry");
    } else if (fs::create_directories(entry_path.parent_path(), ec); ec) {
      util::log::debug("autostart: cannot create " + entry_path.parent_path().string() + ": " +
                       ec.message());
    } else if (auto w = util::write_file_atomically(entry_path, *text); !w) {
      util::log::debug("autostart: cannot write " + entry_path.string() + ": " + w.error());
    }
  }
  write_marker(options.config_dir);
}

runtime::Task<void> run_autostart_chore(
    std::function<runtime::Task<void>(std::chrono::steady_clock::duration)> sleep) {
  if (sleep) co_await sleep(std::chrono::seconds(2));
  // The default options are built inside the lambda, so looking up the paths also happens on the
  // blocking pool.
  auto work = [] { setup_autostart_once(); };
  co_await runtime::run_blocking(std::move(work));
}

}  // namespace app
