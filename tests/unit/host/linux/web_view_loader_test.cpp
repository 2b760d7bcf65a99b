// Where the web view module is opened from: a module planted by another user beside a client
// run from a shared folder is refused before it is opened, one only root or the user could have
// placed is opened. Real folders and modes; the planted module is no module at all, so what was
// opened shows in the error ("cannot open") and what was refused never got that far.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "host/linux/web_view_loader.hpp"

namespace {

namespace fs = std::filesystem;

// A folder in the build tree, whose folders above are root's or the user's.
struct BuildTreeFolder {
  BuildTreeFolder() {
    std::string pattern =
        (fs::path(KORVANE_CLIENT_BIN).parent_path().parent_path() / "korvane-loader-test-XXXXXX")
            .string();
    if (::mkdtemp(pattern.data()) != nullptr) path = pattern;
  }
  ~BuildTreeFolder() {
    std::error_code ec;
    if (!path.empty()) fs::remove_all(path, ec);
  }
  fs::path path;
};

void plant(const fs::path& module) {
  fs::create_directories(module.parent_path());
  std::ofstream(module) << "not a module";
  ::chmod(module.c_str(), 0644);
}

TEST(WebViewLoader, LooksBesideTheExecutableThenWhereTheBuildInstallsIt) {
  auto c = host::web_view::module_candidates("/opt/k/bin/korvane-client");
  ASSERT_EQ(c.size(), 2u);
  EXPECT_EQ(c[0], fs::path("/opt/k/bin/korvane-webview.so"));
  EXPECT_EQ(c[1].filename(), "korvane-webview.so");
  EXPECT_EQ(c[1].parent_path().filename(), "korvane-client");
}

TEST(WebViewLoader, AModuleAnotherUserCouldPlantIsNeverOpened) {
  BuildTreeFolder t;
  ASSERT_FALSE(t.path.empty());
  const fs::path exe = t.path / "run" / "bin" / "korvane-client";
  fs::create_directories(exe.parent_path());
  const auto candidates = host::web_view::module_candidates(exe);
  const fs::path installed = candidates[1];  // <run>/lib/korvane-client/korvane-webview.so

  // The folder beside the client's is everyone's: another account made lib/korvane-client.
  ::chmod((t.path / "run").c_str(), 0777);
  plant(installed);
  auto refused = host::web_view::open_first(candidates);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().rfind("refused " + installed.string() + ": ", 0), 0u)
      << refused.error();

  // The module's own folder and the module itself, writable by everyone.
  ::chmod((t.path / "run").c_str(), 0755);
  ::chmod(installed.parent_path().c_str(), 0777);
  EXPECT_EQ(host::web_view::open_first(candidates).error().rfind("refused ", 0), 0u);
  ::chmod(installed.parent_path().c_str(), 0755);
  ::chmod(installed.c_str(), 0666);
  EXPECT_EQ(host::web_view::open_first(candidates).error().rfind("refused ", 0), 0u);

  // Another account owns the folder (root can make one to stand for it).
  if (::geteuid() == 0) {
    ::chmod(installed.c_str(), 0644);
    ASSERT_EQ(::chown(installed.parent_path().c_str(), 65534, 65534), 0);
    EXPECT_EQ(host::web_view::open_first(candidates).error().rfind("refused ", 0), 0u);
    ASSERT_EQ(::chown(installed.parent_path().c_str(), 0, 0), 0);
  }

  // Only this user could have put it there: it is opened (and, being no module, fails to open).
  ::chmod(installed.c_str(), 0644);
  auto opened = host::web_view::open_first(candidates);
  ASSERT_FALSE(opened);
  EXPECT_EQ(opened.error().rfind("cannot open " + installed.string(), 0), 0u) << opened.error();
}

}  // namespace
