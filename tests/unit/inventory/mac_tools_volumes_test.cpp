// Which entries of a Mac's mount table the probe lists, and the volume names it reads.
#include "inventory/mac_tools/volumes.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace inventory::mac_tools {
namespace {

constexpr uint64_t SIZE = 494384795648;

// Every local volume with a size is listed, the system's hidden ones too: the disk list drops
// those under /System/Volumes but keeps /System/Volumes/Data (mac_tools_disks_test.cpp).
TEST(MacVolumes, EveryLocalVolumeWithASize) {
  struct Case {
    MountFacts mount;
    bool listed;
  } cases[] = {
      // The start-up disk, its Data volume and an external disk.
      {{true, "apfs", "/", SIZE}, true},
      {{true, "apfs", "/System/Volumes/Data", SIZE}, true},
      {{true, "exfat", "/Volumes/USB", 64000000000}, true},
      {{true, "msdos", "/Volumes/NO NAME", 16000000000}, true},
      // The system's other volumes of the same container: listed, and left out by the disk list.
      {{true, "apfs", "/System/Volumes/VM", SIZE}, true},
      {{true, "apfs", "/System/Volumes/Preboot", SIZE}, true},
      // A disk image mounted hidden by the application that opened it.
      {{true, "hfs", "/private/var/folders/x/T/mnt", 1000000}, true},
      // Not stored here, or holding no data of its own.
      {{false, "smbfs", "/Volumes/share", SIZE}, false},
      {{true, "devfs", "/dev", 200000}, false},
      {{true, "autofs", "/System/Volumes/Data/home", 1}, false},
      {{true, "nullfs", "/System/Volumes/Data/Applications", SIZE}, false},
      {{true, "apfs", "/Volumes/Empty", 0}, false},
      {{true, "apfs", "", SIZE}, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(is_disk_volume(c.mount), c.listed)
        << c.mount.mount_point << " " << c.mount.file_system;
}

// A getattrlist reply: its length, the name's reference (offset from the reference, length with
// the NUL), then the bytes; `length` and `offset` stand in for the true values when given.
std::string reply(const std::string& name, std::optional<uint32_t> length = std::nullopt,
                  std::optional<int32_t> offset = std::nullopt,
                  std::optional<uint32_t> name_length = std::nullopt) {
  std::string data = name + '\0';
  std::string out(12, '\0');
  out += data;
  out.resize(out.size() + 7, '\0');  // the padding the system adds
  uint32_t total = length.value_or(static_cast<uint32_t>(out.size()));
  int32_t off = offset.value_or(8);
  uint32_t len = name_length.value_or(static_cast<uint32_t>(data.size()));
  std::memcpy(out.data(), &total, 4);
  std::memcpy(out.data() + 4, &off, 4);
  std::memcpy(out.data() + 8, &len, 4);
  return out;
}

TEST(MacVolumes, NameInTheAttributeReply) {
  struct Case {
    const char* what;
    std::string reply;
    std::optional<std::string> name;
  } cases[] = {
      {"the start-up disk", reply("Macintosh HD"), "Macintosh HD"},
      {"its Data volume", reply("Macintosh HD - Data"), "Macintosh HD - Data"},
      {"a name in Chinese", reply("備份磁碟"), "備份磁碟"},
      {"no name", reply(""), ""},
      {"no NUL within the length", reply("USB", std::nullopt, std::nullopt, 3), "USB"},
      {"too short for a reference", std::string(11, '\0'), std::nullopt},
      {"length past the buffer", reply("USB", 4096), std::nullopt},
      {"length shorter than the reference", reply("USB", 8), std::nullopt},
      {"name past the length", reply("USB", 14), std::nullopt},
      {"offset past the buffer", reply("USB", std::nullopt, 4096), std::nullopt},
      {"offset into the reference", reply("USB", std::nullopt, 4), std::nullopt},
      {"negative offset", reply("USB", std::nullopt, -8), std::nullopt},
      {"name length past the buffer", reply("USB", std::nullopt, std::nullopt, 0xFFFFFFFF),
       std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(volume_name_in_reply(c.reply), c.name) << c.what;
}

}  // namespace
}  // namespace inventory::mac_tools
