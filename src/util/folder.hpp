#pragma once
// The names in one folder, read with the system's directory calls rather than
// std::filesystem::directory_iterator, which ends the whole listing at the first entry it fails
// to read: a failed read is tried again and the listing goes on past it, so one entry the system
// cannot read costs that entry at most, never the rest of the folder.
#include <filesystem>
#include <string>
#include <vector>

#include <tl/expected.hpp>

namespace util {

// Every name in `dir` but "." and "..", in the system's order. The listing ends after a few
// failed reads in a row (a folder that cannot be read on). The error: the system's text when the
// folder cannot be opened.
tl::expected<std::vector<std::string>, std::string> folder_names(const std::filesystem::path& dir);

}  // namespace util
