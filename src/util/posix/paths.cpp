#include "util/paths.hpp"

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>
#include <vector>

namespace util::paths {
namespace {
std::optional<std::string> env(const char* name) {
  const char* v = std::getenv(name);
  if (v == nullptr || *v == '\0') return std::nullopt;
  return std::string(v);
}

bool owned_and_closed_to_others(const std::filesystem::path& dir) {
  struct stat st {};
  if (::stat(dir.c_str(), &st) != 0) return false;
  return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}
// Root's group, or the administrators' group.
bool privileged_group(gid_t gid) {
  if (gid == 0) return true;
  group entry{};
  group* found = nullptr;
  std::vector<char> buf(16384);
  return ::getgrnam_r("admin", &entry, buf.data(), buf.size(), &found) == 0 && found != nullptr &&
         found->gr_gid == gid;
}
}  // namespace

std::optional<std::filesystem::path> home_dir() {
  if (auto h = env("HOME")) return std::filesystem::path(*h);
  return std::nullopt;
}

std::optional<std::filesystem::path> config_dir() {
#ifdef __APPLE__
  if (auto h = home_dir()) return *h / "Library" / "Application Support";
  return std::nullopt;
#else
  if (auto x = env("XDG_CONFIG_HOME"); x && std::filesystem::path(*x).is_absolute()) return *x;
  if (auto h = home_dir()) return *h / ".config";
  return std::nullopt;
#endif
}

std::optional<std::filesystem::path> log_dir() {
#ifdef __APPLE__
  if (auto h = home_dir()) return *h / "Library" / "Logs" / CLIENT_FOLDER;
  return std::nullopt;
#else
  if (auto x = env("XDG_STATE_HOME"); x && std::filesystem::path(*x).is_absolute())
    return std::filesystem::path(*x) / CLIENT_FOLDER;
  if (auto h = home_dir()) return *h / ".local" / "state" / CLIENT_FOLDER;
  return std::nullopt;
#endif
}

std::filesystem::path temp_dir() {
  if (auto t = env("TMPDIR")) return *t;
  return "/tmp";
}

std::optional<std::filesystem::path> cache_dir() {
#ifdef __APPLE__
  if (auto h = home_dir()) return *h / "Library" / "Caches";
  return std::nullopt;
#else
  if (auto x = env("XDG_CACHE_HOME"); x && std::filesystem::path(*x).is_absolute()) return *x;
  if (auto h = home_dir()) return *h / ".cache";
  return std::nullopt;
#endif
}

std::optional<std::filesystem::path> user_temp_dir() {
  if (auto t = env("TMPDIR"); t && std::filesystem::path(*t).is_absolute()) {
    std::filesystem::path dir(*t);
    std::error_code ec;
    if (!std::filesystem::exists(dir, ec)) {
      std::filesystem::create_directories(dir.parent_path(), ec);
      ::mkdir(dir.c_str(), 0700);
    }
    if (owned_and_closed_to_others(dir)) return dir;
  }
  return cache_dir();
}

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

namespace {
std::optional<std::string> open_to_others(const std::filesystem::path& path, bool sticky_holds) {
  std::error_code ec;
  auto absolute = std::filesystem::absolute(path, ec);
  if (ec) return path.string() + ": " + ec.message();
  auto real = std::filesystem::weakly_canonical(absolute, ec);
  if (ec) return path.string() + ": " + ec.message();
  for (auto at = real;; at = at.parent_path()) {
    struct stat st {};
    if (::lstat(at.c_str(), &st) == 0) {
      if (st.st_uid != 0 && st.st_uid != ::geteuid())
        return at.string() + " belongs to another user";
      const bool sticky_folder = sticky_holds && S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX) != 0;
      if ((st.st_mode & S_IWOTH) != 0 && !sticky_folder)
        return at.string() + " is writable by every user";
      if ((st.st_mode & S_IWGRP) != 0 && !privileged_group(st.st_gid))
        return at.string() + " is writable by its group";
    } else if (errno != ENOENT && errno != ENOTDIR) {
      return at.string() + ": " + std::error_code(errno, std::generic_category()).message();
    }
    if (at == at.parent_path()) return std::nullopt;
  }
}

}  // namespace

std::optional<std::string> open_to_others(const std::filesystem::path& path) {
  return open_to_others(path, /*sticky_holds=*/false);
}

std::optional<std::string> open_to_others_now(const std::filesystem::path& path) {
  return open_to_others(path, /*sticky_holds=*/true);
}

}  // namespace util::paths
