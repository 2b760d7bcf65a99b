#include "app/launch_options.hpp"

#include <cstring>

#include "util/paths.hpp"

namespace app {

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

}  // namespace app
