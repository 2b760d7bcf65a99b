#include "updater/archive.hpp"

#include <chrono>

#include "updater/texts.hpp"
#include "util/process.hpp"
#include "util/text.hpp"

namespace updater {
namespace {

// Paths go to tar as text; one that is not valid UTF-8 goes as an empty argument.
std::string as_argument(const std::filesystem::path& p) {
  const std::string& s = p.native();
  return util::text::is_valid_utf8(s) ? s : std::string();
}

// A package of a few hundred megabytes on a slow disk still unpacks well within this.
util::process::Options tar_options(bool capture_output) {
  util::process::Options o;
  o.capture_output = capture_output;
  o.limits.deadline = std::chrono::minutes(10);
  return o;
}

}  // namespace

bool is_unsafe_member_name(std::string_view name) {
  if (name.empty()) return false;
  if (name.front() == '/') return true;
  size_t start = 0;
  while (start <= name.size()) {
    size_t end = name.find('/', start);
    if (end == std::string_view::npos) end = name.size();
    if (name.substr(start, end - start) == "..") return true;
    start = end + 1;
  }
  return false;
}

tl::expected<void, UpdateError> unpack_package(const std::filesystem::path& package,
                                               const std::filesystem::path& dest) {
  const std::string pkg = as_argument(package);
  auto listing = util::process::run({"tar", "-tzf", pkg}, tar_options(true));
  if (!listing)
    return tl::unexpected(UpdateError::io(texts::TAR_RUN_FAILED_PREFIX + listing.error()));
  if (!listing->success()) return tl::unexpected(UpdateError::io(texts::TAR_FAILED));
  for (const auto& line : util::text::split(listing->output, '\n')) {
    if (is_unsafe_member_name(line))
      return tl::unexpected(UpdateError::io(texts::UNSAFE_ARCHIVE_MEMBER_PREFIX + line));
  }
  // GNU tar and bsdtar also refuse such names themselves, and GNU tar defers symbolic links
  // that point outside until the end so no later member can be written through them.
  auto unpacked =
      util::process::run({"tar", "-xzf", pkg, "-C", as_argument(dest)}, tar_options(false));
  if (!unpacked)
    return tl::unexpected(UpdateError::io(texts::TAR_RUN_FAILED_PREFIX + unpacked.error()));
  if (!unpacked->success()) return tl::unexpected(UpdateError::io(texts::TAR_FAILED));
  return {};
}

}  // namespace updater
