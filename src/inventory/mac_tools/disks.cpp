// Mounted volumes with the drive details diskutil knows: SMART health, drive type and model.
#include <cmath>
#include <map>

#include "inventory/concurrent.hpp"
#include "inventory/lines.hpp"
#include "inventory/mac_tools/tool_collector.hpp"
#include "inventory/smart.hpp"
#include "inventory/texts.hpp"

namespace inventory::mac_tools {
namespace {

using texts::UNKNOWN;
constexpr double GIB = 1024.0 * 1024.0 * 1024.0;

bool is_ascii_digit(char c) {
  return c >= '0' && c <= '9';
}

CommandOutput diskutil_info(CommandRunner& run, const std::string& target) {
  return run.run("diskutil", {"info", target});
}

std::string smart_status(const std::string& mount_point, CommandRunner& run) {
  // Each volume's health is that of its own physical disk (an external disk has its own, often
  // "Not Supported"); when the disk cannot be named, the volume's own report is read.
  auto whole = physical_disk_id(mount_point, run);
  auto out = diskutil_info(run, whole ? *whole : mount_point);
  if (!out) return smart::UNKNOWN;
  auto line = lines::first_containing(*out, "SMART Status");
  if (!line) return smart::UNKNOWN;
  auto v = lines::value(*line);
  if (!v) return UNKNOWN;
  if (*v == smart::TOOL_VERIFIED) return smart::NORMAL;
  if (*v == smart::TOOL_NOT_SUPPORTED) return smart::NOT_SUPPORTED;
  return *v;
}

std::string drive_type(const std::string& mount_point, CommandRunner& run) {
  auto whole = physical_disk_id(mount_point, run).value_or("disk0");
  auto out = diskutil_info(run, whole);
  if (!out) return UNKNOWN;
  auto all = lines::split(*out);
  auto has = [](std::string_view line, std::string_view a, std::string_view b) {
    return line.find(a) != std::string_view::npos && line.find(b) != std::string_view::npos;
  };
  for (auto line : all)
    if (has(line, "Protocol", "USB")) return "USB";
  for (auto line : all)
    if (has(line, "Solid State", "Yes")) return "SSD";
  return "HDD";
}

std::string drive_model(const std::string& mount_point, CommandRunner& run) {
  auto whole = physical_disk_id(mount_point, run);
  if (!whole) return UNKNOWN;
  auto out = diskutil_info(run, *whole);
  if (!out) return UNKNOWN;
  auto line = lines::first_containing(*out, "Device / Media Name");
  if (!line) return UNKNOWN;
  return lines::value(*line).value_or(UNKNOWN);
}

struct Kept {
  std::string name;
  std::string mount_point;
  std::string file_system;
  uint64_t total = 0;
  uint64_t available = 0;
};

DiskInfo describe(const Kept& v, CommandRunner& run) {
  DiskInfo d;
  d.disk_name = v.name.empty() ? v.mount_point : v.name;
  d.mount_point = v.mount_point;
  d.file_system = v.file_system;
  d.smart_status = smart_status(v.mount_point, run);
  d.disk_type = drive_type(v.mount_point, run);
  d.disk_model = drive_model(v.mount_point, run);
  d.total_gb = static_cast<double>(v.total) / GIB;
  d.available_gb = static_cast<double>(v.available) / GIB;
  return d;
}

}  // namespace

std::optional<std::string> physical_disk_id(const std::string& path, CommandRunner& run) {
  auto out = diskutil_info(run, path);
  if (!out) return std::nullopt;
  if (auto line = lines::first_containing(*out, "Part of Whole")) {
    if (auto v = lines::value(*line); v && !v->empty()) return v;
  }
  auto line = lines::first_containing(*out, "Device Identifier");
  if (!line) return std::nullopt;
  auto ident = lines::value(*line);
  if (!ident) return std::nullopt;
  size_t s = ident->find('s');
  if (s != std::string::npos && s > 0 && is_ascii_digit((*ident)[s - 1]))
    return ident->substr(0, s);
  return ident;
}

std::vector<DiskInfo> disks(const std::vector<Volume>& volumes, CommandRunner& run) {
  // Choose the volumes first (the filter and the de-duplication need only the probe's values),
  // then ask diskutil about the chosen ones concurrently.
  std::vector<Kept> kept;
  std::map<std::string, size_t> index;
  for (const auto& vol : volumes) {
    Kept k{lines::utf8_lossy(vol.name), lines::utf8_lossy(vol.mount_point),
           lines::utf8_lossy(vol.file_system), vol.total_bytes, vol.available_bytes};
    if (k.mount_point.find("/System/Volumes") != std::string::npos &&
        k.mount_point != "/System/Volumes/Data")
      continue;
    const std::string& key = k.name.empty() ? k.mount_point : k.name;
    auto it = index.find(key);
    if (it == index.end()) {
      index.emplace(key, kept.size());
      kept.push_back(std::move(k));
      continue;
    }
    // The larger volume wins; on equal size the first one stays.
    double kept_bytes = static_cast<double>(kept[it->second].total) / GIB * GIB;
    if (kept_bytes >= static_cast<double>(k.total)) continue;
    kept[it->second] = std::move(k);
  }

  std::vector<std::unique_ptr<detail::Concurrent<DiskInfo>>> pending;
  pending.reserve(kept.size());
  for (const auto& k : kept)
    pending.push_back(
        std::make_unique<detail::Concurrent<DiskInfo>>([&k, &run] { return describe(k, run); }));
  std::vector<DiskInfo> disks;
  disks.reserve(kept.size());
  for (auto& p : pending) disks.push_back(p->get());
  return disks;
}

}  // namespace inventory::mac_tools
