#pragma once
// Opens the web view module (see web_view.hpp) the first time a window needs a view. It is
// looked for next to the executable (the build tree) and then where the package installs it,
// both found from the running executable, never from the environment, and opened only when no
// other user could have placed or changed it. Once open it stays open
// for the life of the process: the engine cannot be unloaded safely.
#include <filesystem>
#include <string>
#include <vector>

#include <tl/expected.hpp>

#include "host/linux/web_view.hpp"

namespace host::web_view {

// Where the module is looked for, in order: beside `executable` (the build tree), then where the
// build installs it relative to the installed binary.
std::vector<std::filesystem::path> module_candidates(const std::filesystem::path& executable);

// Opens the first of `paths` that exists. A module that root or this user alone could have put
// there (util::paths::open_to_others_now: a sticky folder such as /tmp may stand above it) is the
// only kind opened; any other ends the search with the reason, unopened.
tl::expected<MakeWebView, std::string> open_first(const std::vector<std::filesystem::path>& paths);

// The module's factory; the error says where it was looked for and why it failed. Later calls
// answer from the first call's result; a call while `start_loading` runs waits for it.
tl::expected<MakeWebView, std::string> load_module();

// Starts `load_module` on a thread of its own and returns at once. The load holds the C library's
// loader lock throughout, and starting a thread or opening a library takes it too, so the rest of
// the start-up overlaps it only in part: a shown start paints about 3 % sooner than without it.
void start_loading();

}  // namespace host::web_view
