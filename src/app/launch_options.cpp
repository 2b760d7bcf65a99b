#include "app/launch_options.hpp"

#include <cstdlib>
#include <cstring>
#include <string_view>

#include "updater/version.hpp"
#include "util/paths.hpp"
#include "util/text.hpp"

namespace app {

std::optional<std::string> informational_output(int argc, const char* const* argv) {
  for (int i = 1; i < argc; ++i) {
    if (argv[i] == nullptr) continue;
    std::string_view arg = argv[i];
    if (arg == "--version") return std::string("korvane-client ") + updater::CURRENT_VERSION + "\n";
    if (arg == "--help" || arg == "-h")
      return std::string(
          "Usage: korvane-client [OPTION]\n"
          "The Korvane customer desktop client: a tray icon with the computer's inventory,\n"
          "notifications and updates from your IT-services provider.\n"
          "\n"
          "  --hidden          start with the window hidden (as at login)\n"
          "  --serve-ui=PORT   serve the pages on 127.0.0.1:PORT instead of a window\n"
          "                    (development; 0 picks a free port)\n"
          "  --version         print the version and exit\n"
          "  -h, --help        print this help and exit\n"
          "\n"
          "Only one copy runs per user session; a second start leaves quietly.\n");
  }
  return std::nullopt;
}

bool has_hidden_flag(int argc, const char* const* argv) {
  for (int i = 0; i < argc; ++i) {
    if (argv[i] != nullptr && std::strcmp(argv[i], HIDDEN_FLAG) == 0) return true;
  }
  return false;
}

std::filesystem::path webview_data_dir(const std::optional<std::filesystem::path>& config_dir,
                                       const std::string& platform_key) {
  std::filesystem::path base;
  if (config_dir) {
    base = *config_dir;
  } else if (platform_key == "windows") {
    base = "C:\\Users\\Public\\AppData\\Local";
  } else {
    // A Windows path means nothing here; it would become a stray folder in the working
    // directory. The temporary folder is the nearest per-machine place that always exists.
    base = util::paths::temp_dir();
  }
  return base / "KorvaneClient" / "WebView2";
}

std::chrono::seconds webview_release_delay_from(std::optional<std::string_view> setting) {
  constexpr std::chrono::seconds fallback{60};
  if (!setting || setting->empty()) return fallback;
  auto value = util::text::whole_number<unsigned long long>(*setting);
  // A day is far beyond any sensible delay; larger numbers are typing errors.
  if (!value || *value > 86400) return fallback;
  return std::chrono::seconds(*value);
}

std::chrono::seconds webview_release_delay() {
  const char* v = std::getenv(WEBVIEW_RELEASE_SETTING);
  return webview_release_delay_from(v ? std::optional<std::string_view>(v) : std::nullopt);
}

}  // namespace app
