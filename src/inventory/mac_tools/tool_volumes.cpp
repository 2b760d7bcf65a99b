// The mounted volumes of a Mac as its tools report them: the stand-in for the mount table when
// the macOS collector runs on another system (the development setting, against recorded tools).
// A Mac's own build reads the mount table instead (macos/native_probe.cpp).
#include <string_view>

#include "inventory/lines.hpp"
#include "inventory/mac_tools/probe.hpp"
#include "inventory/mac_tools/volumes.hpp"
#include "util/text.hpp"

namespace inventory::mac_tools {
namespace {

struct DfLine {
  std::string mount_point;
  uint64_t total_kib = 0;
  uint64_t available_kib = 0;
};

// "Filesystem 1024-blocks Used Available Capacity iused ifree %iused Mounted on": the file
// system's name may hold blanks ("map auto_home"), so the first number starts the columns, and
// the mount point (blanks too: "/Volumes/NO NAME") is the rest of the line after the seventh.
std::optional<DfLine> df_line(std::string_view line) {
  std::vector<std::string_view> words;
  std::vector<size_t> ends;
  for (size_t i = 0; i < line.size();) {
    while (i < line.size() && line[i] == ' ') ++i;
    size_t start = i;
    while (i < line.size() && line[i] != ' ') ++i;
    if (i > start) {
      words.push_back(line.substr(start, i - start));
      ends.push_back(i);
    }
  }
  size_t first = 1;  // the file system's name takes at least one word
  while (first < words.size() && !util::text::whole_number<uint64_t>(words[first])) ++first;
  constexpr size_t COLUMNS = 7;  // 1024-blocks through %iused
  if (first + COLUMNS >= words.size()) return std::nullopt;
  auto total = util::text::whole_number<uint64_t>(words[first]);
  auto available = util::text::whole_number<uint64_t>(words[first + 2]);
  if (!total || !available) return std::nullopt;
  DfLine out;
  out.mount_point = std::string(util::text::trim(line.substr(ends[first + COLUMNS - 1])));
  out.total_kib = *total;
  out.available_kib = *available;
  return out;
}

std::optional<std::string> info_value(std::string_view info, std::string_view key) {
  auto line = lines::first_containing(info, key);
  if (!line) return std::nullopt;
  return lines::value(*line);
}

}  // namespace

std::vector<Volume> volumes_from_tools(CommandRunner& run) {
  std::vector<Volume> out;
  auto df = run.run("df", {"-k", "-l"});
  if (!df) return out;
  auto all = lines::split(*df);
  for (size_t i = 1; i < all.size(); ++i) {  // the first line is the header
    auto entry = df_line(all[i]);
    if (!entry) continue;
    // Only what diskutil knows is a disk volume (not devfs, not the automounter's maps).
    auto info = run.run("diskutil", {"info", entry->mount_point});
    if (!info) continue;
    Volume v;
    v.name = info_value(*info, "Volume Name").value_or("");
    v.file_system = info_value(*info, "Type (Bundle)").value_or("");
    v.mount_point = entry->mount_point;
    v.total_bytes = entry->total_kib * 1024;
    v.available_bytes = entry->available_kib * 1024;
    MountFacts facts{true, v.file_system, v.mount_point, v.total_bytes};
    if (is_disk_volume(facts)) out.push_back(std::move(v));
  }
  return out;
}

}  // namespace inventory::mac_tools
