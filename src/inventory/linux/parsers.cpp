#include "inventory/linux/parsers.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <ctime>

#include "inventory/lines.hpp"
#include "inventory/smart.hpp"
#include "inventory/software_info_texts.hpp"
#include "inventory/texts.hpp"
#include "util/json.hpp"
#include "util/text.hpp"

namespace inventory::native_linux {
namespace {

using util::text::trim;

std::string unquote(std::string_view v) {
  if (v.size() >= 2 && v.front() == '\'' && v.back() == '\'')
    return std::string(v.substr(1, v.size() - 2));
  if (v.size() >= 2 && v.front() == '"' && v.back() == '"') {
    std::string out;
    for (size_t i = 1; i + 1 < v.size(); ++i) {
      if (v[i] == '\\' && i + 2 < v.size()) ++i;
      out.push_back(v[i]);
    }
    return out;
  }
  return std::string(v);
}

// Mount paths escape blanks and a few other bytes as a backslash and three octal digits.
std::string unescape_octal(std::string_view s) {
  auto oct = [](char c) { return c >= '0' && c <= '7'; };
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 3 < s.size() && oct(s[i + 1]) && oct(s[i + 2]) && oct(s[i + 3])) {
      out.push_back(
          static_cast<char>((s[i + 1] - '0') * 64 + (s[i + 2] - '0') * 8 + (s[i + 3] - '0')));
      i += 3;
      continue;
    }
    out.push_back(s[i]);
  }
  return out;
}

// File systems that hold no user data or live elsewhere, even when a device name stands in the
// source field.
constexpr std::array<std::string_view, 14> NOT_LOCAL_FS = {
    "squashfs", "iso9660", "udf",  "nfs",       "nfs4",       "cifs", "smb3",
    "smbfs",    "9p",      "ceph", "glusterfs", "fuse.sshfs", "afs",  "virtiofs"};

std::optional<std::string> non_empty(std::string_view s) {
  auto t = trim(s);
  if (t.empty()) return std::nullopt;
  return std::string(t);
}

}  // namespace

std::map<std::string, std::string> parse_os_release(std::string_view text) {
  std::map<std::string, std::string> out;
  for (auto line : lines::split(text)) {
    auto t = trim(line);
    if (t.empty() || t.front() == '#') continue;
    auto eq = t.find('=');
    if (eq == std::string_view::npos || eq == 0) continue;
    out[std::string(t.substr(0, eq))] = unquote(trim(t.substr(eq + 1)));
  }
  return out;
}

std::optional<std::string> os_display_name(const std::map<std::string, std::string>& fields) {
  auto get = [&](const char* key) -> std::optional<std::string> {
    auto it = fields.find(key);
    if (it == fields.end()) return std::nullopt;
    return non_empty(it->second);
  };
  if (auto pretty = get("PRETTY_NAME")) return pretty;
  auto name = get("NAME");
  if (!name) return std::nullopt;
  if (auto version = get("VERSION")) return *name + " " + *version;
  if (auto id = get("VERSION_ID")) return *name + " " + *id;
  return name;
}

std::vector<std::string> parse_cpuinfo(std::string_view text) {
  std::vector<std::string> brands;
  for (auto line : lines::split(text)) {
    auto colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    auto key = trim(line.substr(0, colon));
    auto value = std::string(trim(line.substr(colon + 1)));
    if (key == "processor")
      brands.emplace_back();
    else if (key == "model name" && !brands.empty())
      brands.back() = value;
  }
  return brands;
}

std::vector<MountEntry> parse_mountinfo(std::string_view text) {
  std::vector<MountEntry> out;
  for (auto line : lines::split(text)) {
    // id parent major:minor root mount-point options [optional...] - fstype source super-options
    auto fields = util::text::split_whitespace(line);
    auto dash = std::find(fields.begin(), fields.end(), "-");
    if (dash == fields.end() || dash - fields.begin() < 6 || fields.end() - dash < 3) continue;
    MountEntry m;
    m.device_number = fields[2];
    m.mount_point = unescape_octal(fields[4]);
    m.file_system = *(dash + 1);
    m.source = unescape_octal(*(dash + 2));
    out.push_back(std::move(m));
  }
  return out;
}

bool is_local_volume(const MountEntry& m) {
  if (!util::text::starts_with(m.source, "/dev/")) return false;
  if (util::text::starts_with(m.source, "/dev/loop")) return false;
  // Loop devices have major number 7 whatever their node is called.
  if (util::text::starts_with(m.device_number, "7:")) return false;
  return std::find(NOT_LOCAL_FS.begin(), NOT_LOCAL_FS.end(), m.file_system) == NOT_LOCAL_FS.end();
}

std::vector<DebPackage> parse_dpkg_status(std::string_view text) {
  std::vector<DebPackage> out;
  DebPackage cur;
  bool installed = false;
  auto flush = [&] {
    if (installed && !cur.name.empty()) out.push_back(std::move(cur));
    cur = DebPackage{};
    installed = false;
  };
  for (auto line : lines::split(text)) {
    if (line.empty()) {
      flush();
      continue;
    }
    // Continuation lines (descriptions, conffiles) start with a blank.
    if (line.front() == ' ' || line.front() == '\t') continue;
    auto colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    auto key = line.substr(0, colon);
    auto value = trim(line.substr(colon + 1));
    if (key == "Package")
      cur.name = std::string(value);
    else if (key == "Version")
      cur.version = std::string(value);
    else if (key == "Maintainer")
      cur.maintainer = std::string(value);
    else if (key == "Architecture")
      cur.architecture = std::string(value);
    else if (key == "Status") {
      // "want flag state": only the state "installed" is an installed package.
      auto words = util::text::split_whitespace(value);
      installed = words.size() == 3 && words[2] == "installed";
    }
  }
  flush();
  return out;
}

std::string local_date(int64_t seconds) {
  std::time_t t = static_cast<std::time_t>(seconds);
  std::tm local{};
  if (::localtime_r(&t, &local) == nullptr) return {};
  char buf[32];
  if (std::strftime(buf, sizeof buf, "%Y-%m-%d", &local) == 0) return {};
  return buf;
}

std::vector<ListedPackage> parse_rpm_query(std::string_view text) {
  std::vector<ListedPackage> out;
  for (auto line : lines::split(text)) {
    auto cols = util::text::split(line, '\t');
    if (cols.size() < 2 || trim(cols[0]).empty()) continue;
    ListedPackage p;
    p.name = std::string(trim(cols[0]));
    p.version = std::string(trim(cols[1]));
    if (cols.size() > 2 && cols[2] != "(none)") p.publisher = non_empty(cols[2]);
    if (cols.size() > 3) {
      // Outside input: a time too large for a number, or for a calendar date, gives no date.
      auto t = trim(cols[3]);
      int64_t seconds = 0;
      auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), seconds);
      if (!t.empty() && t.front() != '-' && ec == std::errc() && end == t.data() + t.size())
        p.install_date = non_empty(local_date(seconds));
    }
    out.push_back(std::move(p));
  }
  return out;
}

std::vector<ListedPackage> parse_flatpak_list(std::string_view text) {
  std::vector<ListedPackage> out;
  for (auto line : lines::split(text)) {
    auto cols = util::text::split(line, '\t');
    if (cols.empty() || trim(cols[0]).empty()) continue;
    ListedPackage p;
    p.name = std::string(trim(cols[0]));
    p.version = cols.size() > 1 ? std::string(trim(cols[1])) : std::string();
    if (p.version.empty()) p.version = texts::UNKNOWN_VERSION;
    if (cols.size() > 2) p.publisher = non_empty(cols[2]);
    if (cols.size() > 3) {
      if (auto id = non_empty(cols[3])) p.install_location = "/var/lib/flatpak/app/" + *id;
    }
    out.push_back(std::move(p));
  }
  return out;
}

std::vector<ListedPackage> parse_snap_list(std::string_view text) {
  std::vector<ListedPackage> out;
  bool header = true;
  for (auto line : lines::split(text)) {
    auto cols = util::text::split_whitespace(line);
    if (cols.empty()) continue;
    if (header) {
      header = false;
      if (cols[0] == "Name") continue;
    }
    if (cols.size() < 2) continue;
    ListedPackage p;
    p.name = cols[0];
    p.version = cols[1];
    if (cols.size() > 4) {
      // Verified publishers carry a check mark or asterisks after the name; "-" is none.
      std::string pub = cols[4];
      while (!pub.empty() && pub.back() == '*') pub.pop_back();
      if (util::text::ends_with(pub, "\xE2\x9C\x93")) pub.resize(pub.size() - 3);
      if (!pub.empty() && pub != "-") p.publisher = pub;
    }
    p.install_location = "/snap/" + p.name;
    out.push_back(std::move(p));
  }
  return out;
}

SmartHealth parse_smartctl_json(std::string_view json, int exit_status) {
  SmartHealth h{smart::UNKNOWN, std::nullopt};
  // Bits 0 and 1 of the exit status: bad command line, or the device could not be opened
  // (missing permission, no such device). Nothing it printed then is about the disk.
  if (exit_status < 0 || (exit_status & 0x3) != 0) return h;
  auto j = util::json::Json::parse(json, nullptr, /*allow_exceptions=*/false);
  if (j.is_discarded() || !j.is_object()) return h;
  if (auto t = j.find("temperature"); t != j.end() && t->is_object()) {
    if (auto c = t->find("current"); c != t->end() && c->is_number_integer()) {
      auto v = c->get<int64_t>();
      if (v >= 0 && v <= 200) h.temperature = static_cast<uint16_t>(v);
    }
  }
  if (auto s = j.find("smart_support"); s != j.end() && s->is_object()) {
    auto a = s->find("available");
    if (a != s->end() && a->is_boolean() && !a->get<bool>()) {
      h.status = smart::NOT_SUPPORTED;
      return h;
    }
  }
  auto st = j.find("smart_status");
  if (st == j.end() || !st->is_object()) return h;
  auto passed = st->find("passed");
  if (passed == st->end() || !passed->is_boolean()) return h;
  h.status = passed->get<bool>() ? smart::NORMAL : smart::FAILING;
  return h;
}

std::optional<std::string> pci_name(std::string_view pci_ids, std::string_view vendor,
                                    std::string_view device) {
  // Vendor lines start in the first column ("8086  Intel Corporation"); their devices follow,
  // indented by one tab; sub-devices by two.
  std::optional<std::string> vendor_name;
  for (auto line : lines::split(pci_ids)) {
    if (line.empty() || line.front() == '#') continue;
    if (line.front() != '\t') {
      if (vendor_name) break;  // the vendor's block is over
      if (line.size() > 6 && util::text::to_lower_ascii(std::string(line.substr(0, 4))) == vendor &&
          line[4] == ' ')
        vendor_name = std::string(trim(line.substr(5)));
      continue;
    }
    if (!vendor_name || line.size() < 2 || line[1] == '\t') continue;
    auto rest = line.substr(1);
    if (rest.size() > 6 && util::text::to_lower_ascii(std::string(rest.substr(0, 4))) == device &&
        rest[4] == ' ')
      return *vendor_name + " " + std::string(trim(rest.substr(5)));
  }
  if (vendor_name) return *vendor_name + " Device " + std::string(device);
  return std::nullopt;
}

std::optional<std::string> default_route_interface(std::string_view proc_net_route) {
  std::optional<std::string> best;
  long best_metric = 0;
  bool first = true;
  for (auto line : lines::split(proc_net_route)) {
    // Iface Destination Gateway Flags RefCnt Use Metric Mask ...
    auto cols = util::text::split_whitespace(line);
    if (first) {
      first = false;
      if (!cols.empty() && cols[0] == "Iface") continue;
    }
    if (cols.size() < 8 || cols[1] != "00000000" || cols[7] != "00000000") continue;
    long flags = std::strtol(cols[3].c_str(), nullptr, 16);
    if ((flags & 0x1) == 0) continue;  // route not up
    long metric = std::strtol(cols[6].c_str(), nullptr, 10);
    if (!best || metric < best_metric) {
      best = cols[0];
      best_metric = metric;
    }
  }
  return best;
}

std::vector<MemoryDevice> parse_smbios_memory(std::string_view t) {
  std::vector<MemoryDevice> out;
  auto u8 = [&](size_t at) { return static_cast<uint8_t>(t[at]); };
  auto u16 = [&](size_t at) { return static_cast<uint16_t>(u8(at) | (u8(at + 1) << 8)); };
  auto u32 = [&](size_t at) {
    return static_cast<uint32_t>(u16(at)) | (static_cast<uint32_t>(u16(at + 2)) << 16);
  };
  size_t pos = 0;
  while (pos + 4 <= t.size()) {
    uint8_t type = u8(pos);
    uint8_t len = u8(pos + 1);
    if (len < 4 || pos + len > t.size()) break;
    // The strings follow the formatted area, each ending with a zero byte; two zeros end them.
    std::vector<std::string> strings;
    size_t s = pos + len;
    size_t end = s;
    while (end + 1 < t.size() && !(t[end] == '\0' && t[end + 1] == '\0')) ++end;
    if (end + 1 >= t.size()) break;
    {
      size_t a = s;
      while (a < end + 1) {
        size_t z = t.find('\0', a);
        if (z == std::string_view::npos || z > end + 1) break;
        if (z > a) strings.emplace_back(t.substr(a, z - a));
        a = z + 1;
      }
    }
    auto str = [&](size_t at) -> std::string {
      if (at >= len) return {};
      uint8_t idx = u8(pos + at);
      if (idx == 0 || idx > strings.size()) return {};
      return lines::utf8_lossy(trim(strings[idx - 1]));
    };
    if (type == 17 && len >= 0x15) {
      MemoryDevice d;
      uint16_t size = u16(pos + 0x0C);
      if (size == 0x7FFF && len >= 0x20)
        d.size_mib = u32(pos + 0x1C) & 0x7FFFFFFF;
      else if (size != 0xFFFF)
        d.size_mib = (size & 0x8000) ? (size & 0x7FFF) / 1024 : size;
      d.locator = str(0x10);
      static const std::map<uint8_t, const char*> TYPES = {
          {0x0F, "SDRAM"},  {0x12, "DDR"},   {0x13, "DDR2"},   {0x18, "DDR3"},
          {0x1A, "DDR4"},   {0x1B, "LPDDR"}, {0x1C, "LPDDR2"}, {0x1D, "LPDDR3"},
          {0x1E, "LPDDR4"}, {0x22, "DDR5"},  {0x23, "LPDDR5"}, {0x07, "RAM"}};
      auto ty = TYPES.find(u8(pos + 0x12));
      d.memory_type = ty != TYPES.end() ? ty->second : "Unknown";
      if (len >= 0x17) {
        uint16_t speed = u16(pos + 0x15);
        d.speed_mts = speed == 0xFFFF && len >= 0x58 ? u32(pos + 0x54) : speed;
      }
      d.manufacturer = str(0x17);
      d.serial_number = str(0x18);
      d.part_number = str(0x1A);
      out.push_back(std::move(d));
    }
    if (type == 127) break;
    pos = end + 2;
  }
  return out;
}

}  // namespace inventory::native_linux
