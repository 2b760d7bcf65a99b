// The probe of a macOS build: the tool-based MacProbe with the volumes that getmntinfo_r_np
// lists, each under the name the user knows it by (getattrlist's ATTR_VOL_NAME, "Macintosh HD"),
// not its device ("/dev/disk3s1s1").
#include <sys/attr.h>
#include <sys/mount.h>
#include <sys/param.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>

#include "inventory/mac_tools/probe.hpp"
#include "inventory/mac_tools/volumes.hpp"

namespace inventory {
namespace {

// Empty when the name cannot be read: the disk list then shows the mount point.
std::string volume_name(const char* mount_point) {
  struct attrlist request {};
  request.bitmapcount = ATTR_BIT_MAP_COUNT;
  request.volattr = ATTR_VOL_INFO | ATTR_VOL_NAME;
  // A volume name is at most 255 UTF-16 units, up to three bytes each in UTF-8.
  alignas(8) char reply[sizeof(uint32_t) + sizeof(attrreference_t) + 3 * 255 + 1];
  if (::getattrlist(mount_point, &request, reply, sizeof reply, 0) != 0) return {};
  return mac_tools::volume_name_in_reply(std::string_view(reply, sizeof reply)).value_or("");
}

// Volumes are listed from several threads: getmntinfo's array is shared and overwritten by the
// next call in any thread, so each call takes an array of its own and frees it.
std::vector<Volume> mounted_volumes() {
  std::vector<Volume> out;
  struct statfs* mounts = nullptr;
  int n = ::getmntinfo_r_np(&mounts, MNT_NOWAIT);
  std::unique_ptr<struct statfs, decltype(&std::free)> owned(mounts, &std::free);
  for (int i = 0; i < n; ++i) {
    const struct statfs& m = mounts[i];
    Volume v;
    v.mount_point = m.f_mntonname;
    v.file_system = m.f_fstypename;
    v.total_bytes = static_cast<uint64_t>(m.f_blocks) * m.f_bsize;
    v.available_bytes = static_cast<uint64_t>(m.f_bavail) * m.f_bsize;
    mac_tools::MountFacts facts;
    facts.local = (m.f_flags & MNT_LOCAL) != 0;
    facts.file_system = v.file_system;
    facts.mount_point = v.mount_point;
    facts.total_bytes = v.total_bytes;
    if (!mac_tools::is_disk_volume(facts)) continue;
    v.name = volume_name(m.f_mntonname);
    out.push_back(std::move(v));
  }
  return out;
}

}  // namespace

std::unique_ptr<Probe> make_native_probe() {
  return std::make_unique<mac_tools::MacProbe>(CommandRunner::direct(), mounted_volumes);
}

}  // namespace inventory
