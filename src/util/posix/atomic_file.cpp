#include "util/atomic_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "util/uuid.hpp"

namespace util {

namespace {
// What a temporary file's name adds to the file it becomes.
constexpr std::string_view TEMP_SUFFIX = ".tmp-";
}  // namespace

tl::expected<void, std::string> write_file_atomically(const std::filesystem::path& path,
                                                      std::string_view contents,
                                                      const AtomicWriteOptions& options) {
  auto tmp = path;
  tmp += std::string(TEMP_SUFFIX) + uuid_v4().substr(0, 8);
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                  static_cast<mode_t>(options.mode));
  if (fd < 0) return tl::unexpected(std::string(std::strerror(errno)));
  // The umask may have removed bits; set exactly what was asked.
  ::fchmod(fd, static_cast<mode_t>(options.mode));
  const char* p = contents.data();
  size_t left = contents.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      std::string err = std::strerror(errno);
      ::close(fd);
      ::unlink(tmp.c_str());
      return tl::unexpected(err);
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  // The descriptor is closed whatever the flush says.
  const int synced = options.sync ? options.sync(fd) : ::fsync(fd);
  const int sync_errno = errno;
  const int closed = ::close(fd);
  if (synced != 0 || closed != 0) {
    std::string err = std::strerror(synced != 0 ? sync_errno : errno);
    ::unlink(tmp.c_str());
    return tl::unexpected(err);
  }
  if (options.stop_before_rename) return {};
  if (::rename(tmp.c_str(), path.c_str()) != 0) {
    std::string err = std::strerror(errno);
    ::unlink(tmp.c_str());
    return tl::unexpected(err);
  }
  return {};
}

tl::expected<void, std::string> overwrite_file_in_place(const std::filesystem::path& path,
                                                        std::string_view contents) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return tl::unexpected(std::string(std::strerror(errno)));
  auto fail = [fd] {
    std::string err = std::strerror(errno);
    ::close(fd);
    return tl::unexpected(err);
  };
  size_t done = 0;
  while (done < contents.size()) {
    ssize_t n =
        ::pwrite(fd, contents.data() + done, contents.size() - done, static_cast<off_t>(done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail();
    }
    done += static_cast<size_t>(n);
  }
  if (::ftruncate(fd, static_cast<off_t>(contents.size())) != 0) return fail();
  if (::fsync(fd) != 0) return fail();
  if (::close(fd) != 0) return tl::unexpected(std::string(std::strerror(errno)));
  return {};
}

tl::expected<std::string, std::string> read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return tl::unexpected(std::string(std::strerror(errno)));
  std::ostringstream ss;
  ss << in.rdbuf();
  if (in.bad()) return tl::unexpected(std::string("read error"));
  return ss.str();
}

void remove_leftover_writes(const std::filesystem::path& path) {
  const std::string prefix = path.filename().string() + std::string(TEMP_SUFFIX);
  const auto folder = path.parent_path().empty() ? std::filesystem::path(".") : path.parent_path();
  std::error_code ec;
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end;
       it.increment(ec)) {
    const std::string name = it->path().filename().string();
    std::error_code type_ec;
    if (name.rfind(prefix, 0) == 0 && !it->is_directory(type_ec)) {
      std::error_code remove_ec;
      std::filesystem::remove(it->path(), remove_ec);
    }
  }
}

}  // namespace util
