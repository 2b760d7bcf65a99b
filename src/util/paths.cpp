#include "util/paths.hpp"

#include <cstdlib>

namespace util::paths {
namespace {
std::optional<std::string> env(const char* name) {
  const char* v = std::getenv(name);
  if (v == nullptr || *v == '\0') return std::nullopt;
  return std::string(v);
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
  if (auto h = home_dir()) return *h / "Library" / "Logs" / "korvane-client";
  return std::nullopt;
#else
  if (auto x = env("XDG_STATE_HOME"); x && std::filesystem::path(*x).is_absolute())
    return std::filesystem::path(*x) / "korvane-client";
  if (auto h = home_dir()) return *h / ".local" / "state" / "korvane-client";
  return std::nullopt;
#endif
}

std::filesystem::path temp_dir() {
  if (auto t = env("TMPDIR")) return *t;
  return "/tmp";
}

}  // namespace util::paths
