// Which entries of a Mac's mount table are listed as the user's disks.
#include "inventory/mac_tools/volumes.hpp"

#include <gtest/gtest.h>

namespace inventory::mac_tools {
namespace {

constexpr uint64_t SIZE = 494384795648;

TEST(MacVolumes, OnlyTheUsersOwnLocalVolumes) {
  struct Case {
    MountFacts mount;
    bool listed;
  } cases[] = {
      // The start-up disk and an external disk.
      {{true, false, "apfs", "/", SIZE}, true},
      {{true, false, "exfat", "/Volumes/USB", 64000000000}, true},
      {{true, false, "msdos", "/Volumes/NO NAME", 16000000000}, true},
      // The system's hidden volumes of the same container.
      {{true, true, "apfs", "/System/Volumes/VM", SIZE}, false},
      {{true, true, "apfs", "/System/Volumes/Preboot", SIZE}, false},
      {{true, true, "apfs", "/System/Volumes/Update", SIZE}, false},
      {{true, true, "apfs", "/System/Volumes/Data", SIZE}, false},
      {{true, true, "apfs", "/System/Volumes/xarts", 524288000}, false},
      // A disk image mounted hidden by the application that opened it.
      {{true, true, "hfs", "/private/var/folders/x/T/mnt", 1000000}, false},
      // Not stored here, or holding no user data.
      {{false, false, "smbfs", "/Volumes/share", SIZE}, false},
      {{true, false, "devfs", "/dev", 200000}, false},
      {{true, false, "autofs", "/System/Volumes/Data/home", 1}, false},
      {{true, false, "nullfs", "/System/Volumes/Data/Applications", SIZE}, false},
      {{true, false, "apfs", "/Volumes/Empty", 0}, false},
      {{true, false, "apfs", "", SIZE}, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(is_user_volume(c.mount), c.listed)
        << c.mount.mount_point << " " << c.mount.file_system;
}

}  // namespace
}  // namespace inventory::mac_tools
