// The running executable on macOS: dyld's answer, with symbolic links resolved.
#include <mach-o/dyld.h>

#include <cstdint>
#include <string>
#include <system_error>

#include "updater/launcher.hpp"
#include "updater/texts.hpp"

namespace updater {

tl::expected<std::filesystem::path, UpdateError> current_executable() {
  uint32_t size = 0;
  _NSGetExecutablePath(nullptr, &size);
  std::string buf(size, '\0');
  if (_NSGetExecutablePath(buf.data(), &size) != 0)
    return tl::unexpected(UpdateError::io(texts::NO_EXE_PATH_PREFIX + std::string("buffer")));
  buf.resize(std::char_traits<char>::length(buf.c_str()));
  std::error_code ec;
  auto p = std::filesystem::canonical(buf, ec);
  if (ec) return tl::unexpected(UpdateError::io(texts::NO_EXE_PATH_PREFIX + ec.message()));
  return p;
}

}  // namespace updater
