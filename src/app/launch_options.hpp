#pragma once
// What the client reads from its command line: the "--hidden" flag, and "--version" / "--help",
// which print and end the program before anything else happens.
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace app {

inline constexpr const char* HIDDEN_FLAG = "--hidden";

// The text "--version" or "--help" (also "-h") asks for, to print on standard output before
// exiting with status 0; none when neither is given. The first such argument decides.
std::optional<std::string> informational_output(int argc, const char* const* argv);

// True when any argument (the program path included) is exactly "--hidden".
bool has_hidden_flag(int argc, const char* const* argv);

// The web view's data folder: <per-user configuration folder>/KorvaneClient/WebView2.
// `config_dir` is none when the system names no configuration folder.
std::filesystem::path webview_data_dir(const std::optional<std::filesystem::path>& config_dir,
                                       const std::string& platform_key);

// How long the window stays hidden before its web view is released: the setting
// KORVANE_WEBVIEW_RELEASE_SECONDS (whole seconds, 0: never release), 60 s when unset or unreadable.
inline constexpr const char* WEBVIEW_RELEASE_SETTING = "KORVANE_WEBVIEW_RELEASE_SECONDS";
std::chrono::seconds webview_release_delay();
// The same rule for a given setting text (none: unset).
std::chrono::seconds webview_release_delay_from(std::optional<std::string_view> setting);

}  // namespace app
