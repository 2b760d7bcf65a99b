// The probe of a macOS build: the tool-based MacProbe with the volumes that getmntinfo_r_np lists.
#include <sys/mount.h>
#include <sys/param.h>

#include <cstdlib>
#include <memory>

#include "inventory/mac_tools/probe.hpp"
#include "inventory/mac_tools/volumes.hpp"

namespace inventory {
namespace {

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
    v.name = m.f_mntfromname;
    v.mount_point = m.f_mntonname;
    v.file_system = m.f_fstypename;
    v.total_bytes = static_cast<uint64_t>(m.f_blocks) * m.f_bsize;
    v.available_bytes = static_cast<uint64_t>(m.f_bavail) * m.f_bsize;
    mac_tools::MountFacts facts;
    facts.local = (m.f_flags & MNT_LOCAL) != 0;
    facts.dont_browse = (m.f_flags & MNT_DONTBROWSE) != 0;
    facts.file_system = v.file_system;
    facts.mount_point = v.mount_point;
    facts.total_bytes = v.total_bytes;
    if (mac_tools::is_user_volume(facts)) out.push_back(std::move(v));
  }
  return out;
}

}  // namespace

std::unique_ptr<Probe> make_native_probe() {
  return std::make_unique<mac_tools::MacProbe>(CommandRunner::direct(), mounted_volumes);
}

}  // namespace inventory
