#pragma once
// Which mounted file systems of a Mac are the user's disks. The macOS probe
// (macos/native_probe.cpp) reads the mount table and asks this rule about each entry; the rule
// itself is plain C++ so that it is tested everywhere.
#include <cstdint>
#include <string_view>

namespace inventory::mac_tools {

// What the mount table says of one file system.
struct MountFacts {
  bool local = false;        // MNT_LOCAL: stored on this machine
  bool dont_browse = false;  // MNT_DONTBROWSE: hidden from the user (VM, Preboot, Update, Data)
  std::string_view file_system;
  std::string_view mount_point;
  uint64_t total_bytes = 0;
};

// A local file system with a size that the system does not hide. devfs, automounter triggers and
// firmlinks hold no user data; the system's own hidden volumes are not the user's disks (the
// start-up disk is listed once, at "/").
bool is_user_volume(const MountFacts& mount);

}  // namespace inventory::mac_tools
