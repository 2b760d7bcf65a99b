#include "updater/verified_package.hpp"

#include <map>
#include <mutex>

#include "updater/download.hpp"
#include "util/log.hpp"

namespace updater {
namespace {

struct Registry {
  std::mutex mutex;
  std::map<std::filesystem::path, std::string> checksums;
};

Registry& registry() {
  static auto* r = new Registry;  // never destroyed: other threads may still install at exit
  return *r;
}

}  // namespace

void remember_verified_package(const std::filesystem::path& package, std::string sha256) {
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  r.checksums[package.lexically_normal()] = std::move(sha256);
}

tl::expected<void, UpdateError> recheck_verified_package(const std::filesystem::path& package) {
  std::string expected;
  {
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    auto it = r.checksums.find(package.lexically_normal());
    if (it == r.checksums.end()) {
      util::log::warn("update package was not verified by this process: " + package.string());
      return tl::unexpected(UpdateError::checksum_mismatch());
    }
    expected = it->second;
  }
  auto match = verify_file_checksum(package, expected);
  if (!match) return tl::unexpected(match.error());
  if (!*match) {
    util::log::warn("update package changed after its verification: " + package.string());
    return tl::unexpected(UpdateError::checksum_mismatch());
  }
  return {};
}

}  // namespace updater
