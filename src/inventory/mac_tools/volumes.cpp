#include "inventory/mac_tools/volumes.hpp"

#include <cstring>

namespace inventory::mac_tools {
namespace {

// The reply is in the machine's own byte order (a Mac's is little-endian, as here).
template <class T>
T read_at(std::string_view bytes, size_t offset) {
  T value{};
  std::memcpy(&value, bytes.data() + offset, sizeof value);
  return value;
}

}  // namespace

bool is_disk_volume(const MountFacts& m) {
  if (!m.local || m.total_bytes == 0 || m.mount_point.empty()) return false;
  return m.file_system != "devfs" && m.file_system != "autofs" && m.file_system != "nullfs";
}

std::optional<std::string> volume_name_in_reply(std::string_view reply) {
  constexpr size_t REFERENCE_AT = sizeof(uint32_t);
  constexpr size_t REFERENCE_END = REFERENCE_AT + sizeof(int32_t) + sizeof(uint32_t);
  if (reply.size() < REFERENCE_END) return std::nullopt;
  const auto length = read_at<uint32_t>(reply, 0);
  if (length < REFERENCE_END || length > reply.size()) return std::nullopt;
  reply = reply.substr(0, length);
  const auto offset = read_at<int32_t>(reply, REFERENCE_AT);
  const auto size = read_at<uint32_t>(reply, REFERENCE_AT + sizeof(int32_t));
  // The data follows the reference; anything else is not a reply of this request.
  if (offset < static_cast<int32_t>(REFERENCE_END - REFERENCE_AT)) return std::nullopt;
  const size_t start = REFERENCE_AT + static_cast<size_t>(offset);
  if (start > reply.size() || size > reply.size() - start) return std::nullopt;
  std::string_view name = reply.substr(start, size);
  return std::string(name.substr(0, name.find('\0')));
}

}  // namespace inventory::mac_tools
