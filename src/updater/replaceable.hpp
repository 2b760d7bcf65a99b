#pragma once
// Whether the swap script will be able to replace a bundle. It removes the bundle and moves the
// new one into its folder; when that cannot succeed, starting it would only end the client and
// open the same old version again at every start.
#include <filesystem>
#include <optional>
#include <string>

namespace updater {

// Blocking. Why this user cannot replace the bundle at `bundle`: it runs from a translocated copy
// (a path holding "/AppTranslocation/", which the system gives an application opened from where
// it was downloaded), or its folder, the bundle itself or a folder inside it cannot be written.
// None when it can be replaced.
std::optional<std::string> why_not_replaceable(const std::filesystem::path& bundle);

}  // namespace updater
