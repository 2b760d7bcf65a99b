#include "host/linux/web_view_loader.hpp"

#include <gmodule.h>

#include <filesystem>
#include <optional>
#include <system_error>
#include <vector>

#include "runtime/runtime.hpp"
#include "util/paths.hpp"

namespace host::web_view {
namespace {

namespace fs = std::filesystem;

tl::expected<MakeWebView, std::string> open_running() {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return tl::unexpected(std::string("the running executable cannot be found"));
  return open_first(module_candidates(exe));
}

}  // namespace

std::vector<fs::path> module_candidates(const fs::path& executable) {
  fs::path dir = executable.parent_path();
  // KORVANE_WEB_VIEW_MODULE_DIR: the installed module's folder relative to the installed binary
  // (the same for `cmake --install` under any prefix and for the package).
  return {dir / MODULE_FILE_NAME,
          (dir / KORVANE_WEB_VIEW_MODULE_DIR / MODULE_FILE_NAME).lexically_normal()};
}

tl::expected<MakeWebView, std::string> open_first(const std::vector<fs::path>& paths) {
  std::string tried;
  for (const auto& path : paths) {
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) {
      tried += (tried.empty() ? "" : ", ") + path.string() + " (missing)";
      continue;
    }
    // Opening runs the module's code in this process: one that another user could have placed
    // or swapped (a client run from inside a shared folder) is never opened, nor looked past.
    if (auto why = util::paths::open_to_others_now(path))
      return tl::unexpected("refused " + path.string() + ": " + *why);
    // Through GModule, not dlopen: it takes GModule's lock before the loader's, the order GTK
    // and GIO use; the engine's libraries call GModule from their constructors, so a plain
    // dlopen here could deadlock against a thread loading a GIO module.
    GModule* module = g_module_open(
        path.c_str(), static_cast<GModuleFlags>(G_MODULE_BIND_LAZY | G_MODULE_BIND_LOCAL));
    if (module == nullptr)
      return tl::unexpected("cannot open " + path.string() + ": " + g_module_error());
    gpointer make = nullptr;
    if (!g_module_symbol(module, MAKE_WEB_VIEW_SYMBOL, &make) || make == nullptr) {
      g_module_close(module);
      return tl::unexpected(path.string() + " has no " + MAKE_WEB_VIEW_SYMBOL);
    }
    g_module_make_resident(module);
    return reinterpret_cast<MakeWebView>(make);
  }
  return tl::unexpected("the web view module is not installed: " + tried);
}

tl::expected<MakeWebView, std::string> load_module() {
  static const auto result = open_running();
  return result;
}

void start_loading() {
  // Detached: the window's own `load_module` waits for it, and an exit while it loads waits for
  // the loader's lock.
  runtime::start_own_thread("web view module load", [] { (void)load_module(); });
}

}  // namespace host::web_view
