#include "util/folder.hpp"

#include <dirent.h>

#include <cerrno>
#include <cstring>

namespace util {

namespace {
// Failed reads in a row before a folder counts as unreadable from there on.
constexpr int MAX_FAILED_READS = 4;
}  // namespace

tl::expected<std::vector<std::string>, std::string> folder_names(const std::filesystem::path& dir) {
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) return tl::unexpected(std::string(std::strerror(errno)));
  std::vector<std::string> names;
  for (int failed = 0; failed < MAX_FAILED_READS;) {
    errno = 0;
    const dirent* entry = ::readdir(d);
    if (entry == nullptr) {
      if (errno == 0) break;  // the end
      ++failed;
      continue;
    }
    failed = 0;
    if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
    names.emplace_back(entry->d_name);
  }
  ::closedir(d);
  return names;
}

}  // namespace util
