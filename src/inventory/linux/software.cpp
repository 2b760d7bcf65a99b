// The installed software of a Linux computer. The dpkg database is read directly (one file) rather
// than through dpkg-query; the other package systems are asked through their own tools when
// present.
#include <sys/stat.h>

#include "inventory/concurrent.hpp"
#include "inventory/lines.hpp"
#include "inventory/linux/collect.hpp"
#include "inventory/linux/parsers.hpp"
#include "util/atomic_file.hpp"

namespace inventory::native_linux {
namespace {

namespace fs = std::filesystem;

// dpkg keeps no installation time; the file list it writes when unpacking a package is the
// nearest thing (renewed on upgrades, so it is the date of the installed version).
std::optional<std::string> install_date(const fs::path& info_dir, const DebPackage& p) {
  struct stat st {};
  for (const auto& name : {p.name + ":" + p.architecture + ".list", p.name + ".list"}) {
    if (::stat((info_dir / name).c_str(), &st) == 0) return local_date(st.st_mtime);
  }
  return std::nullopt;
}

SoftwareInfo from_listed(ListedPackage p) {
  SoftwareInfo s;
  s.name = lines::utf8_lossy(p.name);
  s.version = lines::utf8_lossy(p.version);
  if (p.publisher) s.publisher = lines::utf8_lossy(*p.publisher);
  s.install_date = std::move(p.install_date);
  if (p.install_location) s.install_location = lines::utf8_lossy(*p.install_location);
  return s;
}

std::vector<SoftwareInfo> listed(CommandRunner& run, const std::string& tool,
                                 const std::vector<std::string>& args,
                                 std::vector<ListedPackage> (*parse)(std::string_view)) {
  std::vector<SoftwareInfo> out;
  auto text = run.run(tool, args);
  if (!text) return out;
  for (auto& p : parse(*text)) out.push_back(from_listed(std::move(p)));
  return out;
}

}  // namespace

std::vector<SoftwareInfo> debian_packages(const fs::path& admin_dir) {
  std::vector<SoftwareInfo> out;
  auto status = util::read_file(admin_dir / "status");
  if (!status) return out;
  auto packages = parse_dpkg_status(*status);
  out.reserve(packages.size());
  auto info_dir = admin_dir / "info";
  for (auto& p : packages) {
    SoftwareInfo s;
    s.install_date = install_date(info_dir, p);
    s.name = lines::utf8_lossy(p.name);
    s.version = lines::utf8_lossy(p.version);
    if (!p.maintainer.empty()) s.publisher = lines::utf8_lossy(p.maintainer);
    out.push_back(std::move(s));
  }
  return out;
}

std::vector<SoftwareInfo> installed_software(const Sources& s, CommandRunner& run) {
  // The other package systems are asked only where their database exists, so a Debian machine
  // starts no tool at all.
  auto has = [&](const char* p) {
    std::error_code ec;
    return fs::exists(s.path(p), ec);
  };
  using Pending = std::unique_ptr<detail::Concurrent<std::vector<SoftwareInfo>>>;
  std::vector<Pending> others;
  if (has("/var/lib/rpm") || has("/usr/lib/sysimage/rpm"))
    others.push_back(std::make_unique<detail::Concurrent<std::vector<SoftwareInfo>>>([&run] {
      return listed(run, "rpm",
                    {"-qa", "--queryformat",
                     "%{NAME}\\t%|EPOCH?{%{EPOCH}:}:{}|%{VERSION}-%{RELEASE}\\t%{VENDOR}\\t%{"
                     "INSTALLTIME}\\n"},
                    parse_rpm_query);
    }));
  if (has("/var/lib/flatpak"))
    others.push_back(std::make_unique<detail::Concurrent<std::vector<SoftwareInfo>>>([&run] {
      return listed(run, "flatpak", {"list", "--app", "--columns=name,version,origin,application"},
                    parse_flatpak_list);
    }));
  if (has("/snap") || has("/var/lib/snapd/snaps"))
    others.push_back(std::make_unique<detail::Concurrent<std::vector<SoftwareInfo>>>(
        [&run] { return listed(run, "snap", {"list"}, parse_snap_list); }));

  auto out = debian_packages(s.path("/var/lib/dpkg"));
  for (auto& p : others) {
    auto more = p->get();
    out.insert(out.end(), std::make_move_iterator(more.begin()),
               std::make_move_iterator(more.end()));
  }
  return out;
}

}  // namespace inventory::native_linux
