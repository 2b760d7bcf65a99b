#include "updater/update_error.hpp"

#include "updater/texts.hpp"

namespace updater {

std::string UpdateError::display() const {
  switch (kind) {
    case Kind::Network:
      return texts::NETWORK_PREFIX + text;
    case Kind::VersionParse:
      return texts::VERSION_PARSE_PREFIX + text;
    case Kind::Download:
      return texts::DOWNLOAD_PREFIX + text;
    case Kind::ChecksumMismatch:
      return texts::CHECKSUM_MISMATCH;
    case Kind::Io:
      return texts::IO_PREFIX + text;
    case Kind::UnsupportedPlatform:
      return texts::UNSUPPORTED_PLATFORM;
    case Kind::LaunchFailed:
      return texts::LAUNCH_FAILED_PREFIX + text;
    case Kind::MissingChecksum:
      return texts::MISSING_CHECKSUM;
    case Kind::NotReplaceable:
      return texts::NOT_REPLACEABLE_PREFIX + text;
  }
  return text;
}

}  // namespace updater
