#include "platform/linux/runtime_dir.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "util/paths.hpp"

namespace platform {

namespace {

tl::expected<std::filesystem::path, std::string> ensure_private_dir(
    const std::filesystem::path& dir) {
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
    return tl::unexpected(dir.string() + ": " + std::strerror(errno));
  }
  struct stat st {};
  if (::lstat(dir.c_str(), &st) != 0)
    return tl::unexpected(dir.string() + ": " + std::strerror(errno));
  if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 077) != 0) {
    return tl::unexpected(dir.string() + ": not a private folder");
  }
  return dir;
}

}  // namespace

tl::expected<std::filesystem::path, std::string> private_runtime_dir() {
  if (const char* xdg = std::getenv("XDG_RUNTIME_DIR"); xdg != nullptr && xdg[0] == '/') {
    std::error_code ec;
    if (std::filesystem::is_directory(xdg, ec)) {
      if (auto dir = ensure_private_dir(std::filesystem::path(xdg) / "korvane-client")) return dir;
    }
  }
  return ensure_private_dir(util::paths::temp_dir() /
                            ("korvane-client-" + std::to_string(::geteuid())));
}

}  // namespace platform
