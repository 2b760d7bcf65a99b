#include "updater/private_folder.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace updater {

tl::expected<std::filesystem::path, std::string> ensure_private_folder(
    const std::filesystem::path& dir) {
  std::error_code ec;
  if (dir.has_parent_path()) {
    std::filesystem::create_directories(dir.parent_path(), ec);
    if (ec) return tl::unexpected(ec.message());
  }
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
    return tl::unexpected(std::error_code(errno, std::generic_category()).message());
  struct stat st {};
  if (::lstat(dir.c_str(), &st) != 0)
    return tl::unexpected(std::error_code(errno, std::generic_category()).message());
  if (!S_ISDIR(st.st_mode)) return tl::unexpected(dir.string() + ": not a folder");
  if (st.st_uid != ::geteuid()) return tl::unexpected(dir.string() + ": owned by another user");
  if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0)
    return tl::unexpected(dir.string() + ": writable by other users");
  return dir;
}

}  // namespace updater
