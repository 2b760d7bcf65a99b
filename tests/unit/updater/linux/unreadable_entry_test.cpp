// The unpacked package's folder is listed past an entry the system fails to read once: the new
// bundle is still found, and the self-update goes ahead.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "support/linux/failing_readdir.hpp"
#include "support/posix/updater_files.hpp"
#include "support/waiting.hpp"
#include "updater/launcher.hpp"

using namespace updater;
using namespace updater_test;
using test_support::ScopedEnv;
using test_support::TempFolder;

namespace {

TEST(UnpackedPackage, AFailedReadOfAnEntryDoesNotHideTheNewBundle) {
  TempFolder root;
  fs::create_directories(root / "tmp");
  ScopedEnv tmp{"TMPDIR", (root / "tmp").string()};
  ScopedEnv log{"KORVANE_TOOLS_LOG", (root / "tools.log").string()};
  const char* old_path = std::getenv("PATH");
  ScopedEnv path{"PATH", tools_dir().string() + ":" + (old_path ? old_path : "/usr/bin:/bin")};
  const fs::path target = root / "Applications" / "Korvane.app";
  SelfUpdateOptions options;
  options.platform = "macos";
  options.executable = target / "Contents/MacOS/korvane-client";
  options.tools = stand_in_swap_tools();
  // The bundles here carry no Team ID: only a development build takes a verified one then.
  options.signature.development_build = true;
  write_file(*options.executable, "old");
  write_file(root / "stage/Korvane.app/Contents/MacOS/korvane-client", "new");
  const fs::path pkg = root / "korvane-client-0.8.0.tar.gz";
  make_tar_gz(root / "stage", pkg);

  test_support::fail_readdir_before("Korvane.app");
  auto done = perform_macos_self_update_blocking(verified(pkg), options);
  EXPECT_TRUE(test_support::readdir_failure_fired());
  ASSERT_TRUE(done) << done.error().display();
  ASSERT_TRUE(
      test_support::eventually([&] { return !fs::exists(root / "tmp" / "korvane-update.sh"); }));
  EXPECT_EQ(read_file(target / "Contents/MacOS/korvane-client"), "new");
}

}  // namespace
