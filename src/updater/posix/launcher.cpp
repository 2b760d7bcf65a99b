#include "updater/launcher.hpp"

#include <unistd.h>

#include <system_error>

#include "updater/archive.hpp"
#include "updater/private_folder.hpp"
#include "updater/replaceable.hpp"
#include "updater/signature.hpp"
#include "updater/texts.hpp"
#include "updater/verified_package.hpp"
#include "util/atomic_file.hpp"
#include "util/folder.hpp"
#include "util/log.hpp"
#include "util/paths.hpp"
#include "util/process.hpp"
#include "util/text.hpp"

namespace updater {
namespace fs = std::filesystem;

namespace {

// The parent of a path; none for a root or an empty path.
std::optional<fs::path> parent_of(const fs::path& p) {
  if (p.empty() || !p.has_relative_path()) return std::nullopt;
  return p.parent_path();
}

std::string quoted(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') out.push_back('\\');
    out.push_back(c);
  }
  out.push_back('"');
  return out;
}

// Invalid UTF-8 becomes U+FFFD, one per bad byte.
std::string lossy_utf8(const std::string& s) {
  if (util::text::is_valid_utf8(s)) return s;
  std::string out;
  for (size_t i = 0; i < s.size();) {
    if (size_t len = util::text::utf8_sequence_length(s, i); len > 0) {
      out.append(s, i, len);
      i += len;
    } else {
      out += "\xEF\xBF\xBD";
      ++i;
    }
  }
  return out;
}

}  // namespace

// current_executable(): one file per system (linux/executable_path.cpp, macos/executable_path.cpp).

tl::expected<fs::path, UpdateError> get_app_install_dir() {
  auto exe = current_executable();
  if (!exe) return tl::unexpected(exe.error());
  return get_app_install_dir_for(*exe);
}

tl::expected<fs::path, UpdateError> get_app_install_dir_for(const fs::path& executable) {
  fs::path up = executable;
  for (int i = 0; i < 3; ++i) {
    if (auto p = parent_of(up)) up = *p;
  }
  if (up.extension() == ".app") return up;
  auto dir = parent_of(executable);
  if (!dir) return tl::unexpected(UpdateError::io(texts::NO_EXE_DIR));
  return *dir;
}

tl::expected<fs::path, UpdateError> get_updater_path() {
  auto exe = current_executable();
  if (!exe) return tl::unexpected(exe.error());
  return get_updater_path_for(*exe);
}

tl::expected<fs::path, UpdateError> get_updater_path_for(const fs::path& executable) {
  auto dir = parent_of(executable);
  if (!dir) return tl::unexpected(UpdateError::io(texts::NO_EXE_DIR));
  const fs::path& e = *dir;
  auto up = parent_of(e);
  fs::path candidates[] = {e / "updater", e / "bin" / "updater",
                           up ? *up / "Resources" / "bin" / "updater" : e / "updater"};
  for (const auto& c : candidates) {
    std::error_code ec;
    if (fs::exists(c, ec)) return c;
  }
  return tl::unexpected(UpdateError::launch_failed(texts::UPDATER_NOT_FOUND));
}

bool is_updater_available() {
  auto p = get_updater_path();
  std::error_code ec;
  return p && fs::exists(*p, ec);
}

bool is_updater_available_for(const fs::path& executable) {
  auto p = get_updater_path_for(executable);
  std::error_code ec;
  return p && fs::exists(*p, ec);
}

std::vector<std::string> updater_arguments(const std::string& package, const std::string& target,
                                           long pid, const std::string& version) {
  return {"--update-package",  package,     "--target-path", target, "--main-pid",
          std::to_string(pid), "--version", version};
}

tl::expected<void, UpdateError> launch_updater(const fs::path& package,
                                               const std::string& version) {
  auto exe = current_executable();
  if (!exe) return tl::unexpected(exe.error());
  return launch_updater_for(*exe, package, version);
}

tl::expected<void, UpdateError> launch_updater_for(const fs::path& executable,
                                                   const fs::path& package,
                                                   const std::string& version) {
  auto updater = get_updater_path_for(executable);
  if (!updater) return tl::unexpected(updater.error());
  std::error_code ec;
  (void)fs::status(*updater, ec);
  if (ec)
    return tl::unexpected(
        UpdateError::launch_failed(texts::UPDATER_MISSING_PREFIX + quoted(updater->string())));
  auto target = get_app_install_dir_for(executable);
  if (!target) return tl::unexpected(target.error());
  if (auto same = recheck_verified_package(package); !same) return tl::unexpected(same.error());
  std::vector<std::string> argv{updater->string()};
  for (auto& a : updater_arguments(package.string(), target->string(),
                                   static_cast<long>(::getpid()), version))
    argv.push_back(std::move(a));
  auto pid = util::process::spawn(argv);
  if (!pid) return tl::unexpected(UpdateError::launch_failed(pid.error()));
  return {};
}

tl::expected<void, UpdateError> check_install_target(const fs::path& target,
                                                     std::optional<fs::path> executable) {
  auto refuse = [&] {
    return tl::unexpected(
        UpdateError::launch_failed(texts::INSTALL_TARGET_NOT_BUNDLE_PREFIX + target.string()));
  };
  if (target.extension() != ".app" || target.filename() == ".app") return refuse();
  if (!executable) {
    auto exe = current_executable();
    if (!exe) return tl::unexpected(exe.error());
    executable = *exe;
  }
  auto rel = executable->lexically_normal().lexically_relative(target.lexically_normal());
  if (rel.empty() || *rel.begin() == ".." || *rel.begin() == ".") return refuse();
  return {};
}

std::string build_swap_script(const SwapScriptTools& tools) {
  // "$1" is the install target, "$2" the new bundle, "$0" this script.
  return "#!/bin/bash\n"
         "sleep 2\n" +
         tools.rm + " -rf \"$1\"\n" +                         //
         tools.mv + " \"$2\" \"$1\"\n" +                      //
         tools.xattr + " -cr \"$1\" 2>/dev/null || true\n" +  //
         "sleep 0.8\n" +                                      //
         tools.open + " -n \"$1\"\n" +                        //
         tools.rm + " -- \"$0\"\n";
}

std::vector<std::string> swap_script_launch_argv(const std::string& script,
                                                 const std::string& target,
                                                 const std::string& bundle) {
  // Everything variable travels as an argument; the command text itself is fixed.
  return {"/bin/bash", "-c",   "nohup /bin/bash \"$0\" \"$1\" \"$2\" </dev/null >/dev/null 2>&1 &",
          script,      target, bundle};
}

tl::expected<void, UpdateError> perform_macos_self_update_blocking(
    const fs::path& package, const SelfUpdateOptions& options) {
  // Elsewhere the install target is a plain folder that the script would wipe.
  if (options.platform != "macos") return tl::unexpected(UpdateError::unsupported_platform());
  const fs::path executable = options.executable ? *options.executable : fs::path();
  auto target = options.executable ? get_app_install_dir_for(executable) : get_app_install_dir();
  if (!target) return tl::unexpected(target.error());
  if (auto bundle_ok = check_install_target(*target, options.executable); !bundle_ok)
    return tl::unexpected(bundle_ok.error());

  // The user's own folder: in a shared one another user could take these names first.
  const auto user_temp = util::paths::user_temp_dir();
  if (!user_temp)
    return tl::unexpected(UpdateError::io(std::string(texts::CREATE_EXTRACT_FAILED_PREFIX) +
                                          "no folder of this user"));
  const fs::path temp = *user_temp;
  const fs::path extract = temp / "korvane-update-extract";
  std::error_code ec;
  if (fs::exists(fs::symlink_status(extract, ec))) {
    fs::remove_all(extract, ec);
    if (ec)
      return tl::unexpected(UpdateError::io(texts::CLEAN_EXTRACT_FAILED_PREFIX + ec.message()));
  }
  // Owner-only, so nobody else can put a bundle of theirs where the script picks it up.
  if (auto made = ensure_private_folder(extract); !made)
    return tl::unexpected(UpdateError::io(texts::CREATE_EXTRACT_FAILED_PREFIX + made.error()));

  if (auto same = recheck_verified_package(package); !same) return tl::unexpected(same.error());
  if (auto unpacked = unpack_package(package, extract); !unpacked)
    return tl::unexpected(unpacked.error());

  std::optional<fs::path> bundle;
  {
    // An entry the system cannot read is passed over, not the end of the listing.
    auto names = util::folder_names(extract);
    if (!names) return tl::unexpected(UpdateError::io(names.error()));
    for (const std::string& name : *names) {
      if (fs::path(name).extension() == ".app") {
        bundle = extract / name;
        break;
      }
    }
  }
  if (!bundle) return tl::unexpected(UpdateError::io(texts::NO_APP_BUNDLE));

  // The new bundle keeps the signature it was published with (an ad hoc one in its place would
  // leave the next update without a Team ID to compare); it must verify and match ours.
  if (auto signed_ok = check_bundle_signature(*target, *bundle, options.signature); !signed_ok)
    return tl::unexpected(signed_ok.error());

  // Checked last, right before the swap is set up, so that nothing else can still refuse after a
  // refusal here has kept the package for a later try.
  if (auto why = why_not_replaceable(*target)) {
    util::log::warn("self-update: " + target->string() + " cannot be replaced (" + *why +
                    "); nothing is started and the package stays");
    return tl::unexpected(UpdateError::not_replaceable(target->string()));
  }

  const fs::path script = temp / "korvane-update.sh";
  if (auto w = util::write_file_atomically(script, build_swap_script(options.tools)); !w)
    return tl::unexpected(UpdateError::io(texts::SCRIPT_WRITE_FAILED_PREFIX + w.error()));

  if (auto chmod = util::process::run({"/bin/chmod", "+x", script.string()}); !chmod)
    return tl::unexpected(UpdateError::io(texts::CHMOD_FAILED_PREFIX + chmod.error()));

  auto started = util::process::spawn(swap_script_launch_argv(
      lossy_utf8(script.string()), lossy_utf8(target->string()), lossy_utf8(bundle->string())));
  if (!started)
    return tl::unexpected(
        UpdateError::launch_failed(texts::SCRIPT_START_FAILED_PREFIX + started.error()));
  return {};
}

runtime::Task<tl::expected<void, UpdateError>> perform_macos_self_update(
    fs::path package, SelfUpdateOptions options) {
  auto work = [package = std::move(package), options = std::move(options)] {
    return perform_macos_self_update_blocking(package, options);
  };
  co_return co_await runtime::run_blocking(std::move(work));
}

}  // namespace updater
