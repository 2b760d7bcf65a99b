// The probe of a macOS build: the tool-based MacProbe with the volumes that getmntinfo lists.
#include <sys/mount.h>
#include <sys/param.h>

#include <string_view>

#include "inventory/mac_tools/probe.hpp"

namespace inventory {
namespace {

// Local file systems with a size; devfs, automounter triggers and firmlinks hold no user data.
std::vector<Volume> mounted_volumes() {
  std::vector<Volume> out;
  struct statfs* mounts = nullptr;
  // The array belongs to the system and stays valid until the next call on this thread.
  int n = ::getmntinfo(&mounts, MNT_NOWAIT);
  for (int i = 0; i < n; ++i) {
    const struct statfs& m = mounts[i];
    std::string_view type = m.f_fstypename;
    if ((m.f_flags & MNT_LOCAL) == 0 || type == "devfs" || type == "autofs" || type == "nullfs")
      continue;
    Volume v;
    v.name = m.f_mntfromname;
    v.mount_point = m.f_mntonname;
    v.file_system = m.f_fstypename;
    v.total_bytes = static_cast<uint64_t>(m.f_blocks) * m.f_bsize;
    v.available_bytes = static_cast<uint64_t>(m.f_bavail) * m.f_bsize;
    if (v.total_bytes == 0) continue;
    out.push_back(std::move(v));
  }
  return out;
}

}  // namespace

std::unique_ptr<Probe> make_native_probe() {
  return std::make_unique<mac_tools::MacProbe>(CommandRunner::direct(), mounted_volumes);
}

}  // namespace inventory
