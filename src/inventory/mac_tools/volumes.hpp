#pragma once
// The mounted file systems of a Mac as the probe lists them. The macOS probe
// (macos/native_probe.cpp) reads the mount table and each volume's name; what it keeps and how it
// reads a name are plain C++ here, so that they are tested everywhere. Which of the listed
// volumes are shown (the system's own under /System/Volumes are not, its Data volume is) is the
// disk list's rule (disks.cpp), applied to whatever the probe lists.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace inventory::mac_tools {

// What the mount table says of one file system.
struct MountFacts {
  bool local = false;  // MNT_LOCAL: stored on this machine
  std::string_view file_system;
  std::string_view mount_point;
  uint64_t total_bytes = 0;
};

// A disk volume: a local file system with a size. devfs, automounter triggers and firmlinks hold
// no data of their own.
bool is_disk_volume(const MountFacts& mount);

// The volume name ("Macintosh HD") in a getattrlist(2) reply for ATTR_VOL_NAME: a 32-bit length
// of the reply, then an attribute reference (32-bit offset from the reference itself, 32-bit
// length including the NUL) to the name's bytes. None when the reply is malformed or points
// outside itself; the bytes up to the first NUL otherwise (empty for a volume without a name).
std::optional<std::string> volume_name_in_reply(std::string_view reply);

}  // namespace inventory::mac_tools
