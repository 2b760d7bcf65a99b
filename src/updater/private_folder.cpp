#include "updater/private_folder.hpp"

#include "util/paths.hpp"

namespace updater {

tl::expected<std::filesystem::path, std::string> ensure_private_folder(
    const std::filesystem::path& dir) {
  return util::paths::ensure_private_folder(dir);
}

}  // namespace updater
