#pragma once
// What the client reads from its command line: only the "--hidden" flag.
#include <filesystem>
#include <optional>
#include <string>

namespace app {

inline constexpr const char* HIDDEN_FLAG = "--hidden";

// True when any argument (the program path included) is exactly "--hidden".
bool has_hidden_flag(int argc, const char* const* argv);

// The web view's data folder: <per-user configuration folder>/KorvaneClient/WebView2.
// `config_dir` is none when the system names no configuration folder.
std::filesystem::path webview_data_dir(const std::optional<std::filesystem::path>& config_dir,
                                       const std::string& platform_key);

}  // namespace app
