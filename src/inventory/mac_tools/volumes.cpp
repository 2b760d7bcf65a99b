#include "inventory/mac_tools/volumes.hpp"

namespace inventory::mac_tools {

bool is_user_volume(const MountFacts& m) {
  if (!m.local || m.dont_browse || m.total_bytes == 0 || m.mount_point.empty()) return false;
  return m.file_system != "devfs" && m.file_system != "autofs" && m.file_system != "nullfs";
}

}  // namespace inventory::mac_tools
