#pragma once
// Whether the swap script will be able to replace a bundle. It removes the bundle and moves the
// new one into its folder; when that cannot succeed, starting it would only end the client and
// open the same old version again at every start.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace updater {

// Whether `executable` (or a bundle) runs from a translocated copy: macOS starts an app
// downloaded and opened where it was unpacked from a randomized read-only path holding
// "/AppTranslocation/", which does not survive the session.
inline bool is_translocated(std::string_view path) {
  return path.find("/AppTranslocation/") != std::string_view::npos;
}

// Blocking. Why this user cannot replace the bundle at `bundle`: it runs from a translocated copy
// (a path holding "/AppTranslocation/", which the system gives an application opened from where
// it was downloaded), or its folder, the bundle itself or a folder inside it cannot be written.
// None when it can be replaced.
std::optional<std::string> why_not_replaceable(const std::filesystem::path& bundle);

}  // namespace updater
