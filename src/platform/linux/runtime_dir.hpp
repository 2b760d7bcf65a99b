#pragma once
// A private folder for files the desktop must read by path (the tray icon).
#include <filesystem>
#include <string>

#include <tl/expected.hpp>

namespace platform {

// $XDG_RUNTIME_DIR/korvane-client, or <temp>/korvane-client-<uid> created owner-only. A folder
// in the shared temporary directory that is not ours (or is open to others) is refused.
tl::expected<std::filesystem::path, std::string> private_runtime_dir();

}  // namespace platform
