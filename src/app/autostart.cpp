#include "app/autostart.hpp"

#include "app/login_item.hpp"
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

// Undoes `exec_argument`; none for text it cannot have written.
std::optional<std::string> exec_argument_value(std::string_view arg) {
  std::string quoted;
  for (size_t i = 0; i < arg.size(); ++i) {
    if ((arg[i] == '\\' || arg[i] == '%') && i + 1 < arg.size() && arg[i + 1] == arg[i]) ++i;
    quoted.push_back(arg[i]);
  }
  if (quoted.size() < 2 || quoted.front() != '"' || quoted.back() != '"') return std::nullopt;
  std::string out;
  for (size_t i = 1; i + 1 < quoted.size(); ++i) {
    if (quoted[i] == '\\' && i + 2 < quoted.size()) ++i;
    out.push_back(quoted[i]);
  }
  return out;
}

bool write_entry(const fs::path& entry_path, const std::string& text) {
  std::error_code ec;
  if (fs::create_directories(entry_path.parent_path(), ec); ec) {
    util::log::debug("autostart: cannot create " + entry_path.parent_path().string() + ": " +
                     ec.message());
    return false;
  }
  if (auto w = util::write_file_atomically(entry_path, text); !w) {
    util::log::debug("autostart: cannot write " + entry_path.string() + ": " + w.error());
    return false;
  }
  return true;
}

const login_item::Format& entry_format() {
  static const login_item::Format format{
      [](std::string_view exe) { return autostart_entry(fs::path(exe)); },
      [](std::string_view path) { return exec_argument(std::string(path)); },
      exec_argument_value,
  };
  return format;
}

// An entry of ours already there (an earlier run's) names the running executable; other entries
// (a package's, the user's) stay.
void keep_our_entry_current(const fs::path& entry_path,
                            const tl::expected<fs::path, std::string>& exe) {
  login_item::keep_current(entry_path, exe, entry_format(),
                           [&](const std::string& text) { return write_entry(entry_path, text); },
                           {"autostart", "entry"});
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
  return base(config_dir) / util::paths::CLIENT_FOLDER / LOGIN_MARKER_NAME;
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

std::optional<fs::path> our_entry_executable(std::string_view text) {
  return login_item::named_executable(text, entry_format());
}

void setup_autostart_once(const AutostartOptions& options) {
  std::error_code ec;
  const bool marked = fs::exists(login_marker_path(options.config_dir), ec);
  auto entry_path = autostart_entry_path(options.config_dir);
  const bool present = fs::exists(entry_path, ec);
  if (marked && !present) return;  // written once already, or turned off by the user

  auto exe = options.executable ? options.executable()
                                : tl::expected<fs::path, std::string>(tl::unexpect, "none");
  std::optional<std::string> text;
  if (present) {
    keep_our_entry_current(entry_path, exe);
  } else if (!exe) {
    util::log::debug("autostart: " + exe.error());
  } else if (auto why = util::paths::open_to_others(*exe)) {
    // Whoever else can write there could put a program of that name in its place, to run as
    // this user at every login. Unmarked: a later start from a safe place sets it up.
    util::log::info("autostart: not set up for " + exe->string() + ": " + *why);
    return;
  } else if (!(text = autostart_entry(*exe))) {
    util::log::debug("autostart: the executable's path cannot stand in a desktop entry");
  } else {
    (void)write_entry(entry_path, *text);
  }
  if (!marked) write_marker(options.config_dir);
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
