#include "updater/replaceable.hpp"

#include <unistd.h>

#include <system_error>

namespace updater {
namespace fs = std::filesystem;

namespace {

// Removing or adding an entry needs both on the folder that holds it.
bool can_change_entries_of(const fs::path& folder) {
  return ::access(folder.c_str(), W_OK | X_OK) == 0;
}

}  // namespace

std::optional<std::string> why_not_replaceable(const fs::path& bundle) {
  if (is_translocated(bundle.string()))
    return "it runs from a translocated copy; moved into the Applications folder it can be "
           "updated";
  const fs::path folder = bundle.parent_path();
  if (!can_change_entries_of(folder)) return "its folder " + folder.string() + " is not writable";
  if (!can_change_entries_of(bundle)) return bundle.string() + " is not writable";
  // The removal goes through every folder of the bundle; one it cannot empty leaves half a bundle.
  std::error_code ec;
  fs::recursive_directory_iterator it(bundle, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    std::error_code type_ec;  // an entry gone meanwhile is nothing to remove
    if (it->is_symlink(type_ec) || !it->is_directory(type_ec)) continue;
    if (!can_change_entries_of(it->path())) return it->path().string() + " is not writable";
  }
  if (ec) return "its content cannot be listed: " + ec.message();
  return std::nullopt;
}

}  // namespace updater
