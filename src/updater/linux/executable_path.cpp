// The running executable on Linux: the kernel's link for the process.
#include <system_error>

#include "updater/launcher.hpp"
#include "updater/texts.hpp"

namespace updater {

tl::expected<std::filesystem::path, UpdateError> current_executable() {
  std::error_code ec;
  auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return tl::unexpected(UpdateError::io(texts::NO_EXE_PATH_PREFIX + ec.message()));
  return p;
}

}  // namespace updater
