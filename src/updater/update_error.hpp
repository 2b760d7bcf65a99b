#pragma once
// The one error of the self-update: what went wrong and the text the user is shown.
#include <string>
#include <utility>

namespace updater {

struct UpdateError {
  enum class Kind {
    Network,
    VersionParse,
    Download,
    ChecksumMismatch,
    Io,
    UnsupportedPlatform,
    LaunchFailed,
    // The record names no checksum for the package, so it cannot be verified and is refused.
    MissingChecksum,
    // The installed bundle cannot be replaced by this user (the text names it); the package is
    // fine and stays.
    NotReplaceable,
  };

  Kind kind = Kind::Network;
  std::string text;  // the underlying message; empty for the kinds with a fixed text

  // The display text: a fixed prefix and the message, or a fixed text.
  std::string display() const;

  static UpdateError network(std::string t) { return {Kind::Network, std::move(t)}; }
  static UpdateError version_parse(std::string t) { return {Kind::VersionParse, std::move(t)}; }
  static UpdateError download(std::string t) { return {Kind::Download, std::move(t)}; }
  static UpdateError checksum_mismatch() { return {Kind::ChecksumMismatch, {}}; }
  static UpdateError io(std::string t) { return {Kind::Io, std::move(t)}; }
  static UpdateError unsupported_platform() { return {Kind::UnsupportedPlatform, {}}; }
  static UpdateError launch_failed(std::string t) { return {Kind::LaunchFailed, std::move(t)}; }
  static UpdateError missing_checksum() { return {Kind::MissingChecksum, {}}; }
  static UpdateError not_replaceable(std::string t) { return {Kind::NotReplaceable, std::move(t)}; }

  bool operator==(const UpdateError&) const = default;
};

}  // namespace updater
