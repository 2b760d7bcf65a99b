#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>

#include "support/posix/updater_files.hpp"
#include "updater/launcher.hpp"

using namespace updater;
using namespace updater_test;
using test_support::ScopedEnv;
using test_support::TempFolder;

namespace {

TEST(InstallDir, BundleOrExecutableFolder) {
  struct Case {
    const char* exe;
    const char* target;
  };
  // The bundle is the target only when the executable sits in Contents/MacOS below a name ending
  // in ".app", in exactly this case: "Name.App" falls back to the executable's own folder.
  for (auto c : {Case{"/Applications/Name.app/Contents/MacOS/client", "/Applications/Name.app"},
                 Case{"/opt/client/bin/client", "/opt/client/bin"},
                 Case{"/Users/me/Apps/Name.App/Contents/MacOS/client",
                      "/Users/me/Apps/Name.App/Contents/MacOS"},
                 Case{"/Name.app/Contents/MacOS/client", "/Name.app"}, Case{"/a/client", "/a"},
                 Case{"/client", "/"}}) {
    auto got = get_app_install_dir_for(c.exe);
    ASSERT_TRUE(got) << c.exe;
    EXPECT_EQ(*got, fs::path(c.target)) << c.exe;
  }
  EXPECT_TRUE(get_app_install_dir());  // the running executable has a folder
}

// The updater found in each of its places, and the exact command line it is started with.
TEST(Updater, FoundInEachPlaceAndStartedWithThePackage) {
  // One place is filled per round in a fresh bundle, so each is found without help from the
  // others.
  for (const char* place :
       {"Contents/MacOS/updater", "Contents/MacOS/bin/updater", "Contents/Resources/bin/updater"}) {
    TempFolder dir;
    ScopedEnv log("KORVANE_TOOLS_LOG", (dir / "tools.log").string());
    fs::path bundle = dir / "Korvane.app";
    fs::path exe = bundle / "Contents/MacOS/korvane-client";
    write_file(exe, "");
    fs::create_directories((bundle / place).parent_path());
    fs::copy_file(tools_dir() / "updater", bundle / place);

    auto found = get_updater_path_for(exe);
    ASSERT_TRUE(found) << place;
    EXPECT_EQ(*found, bundle / place);
    EXPECT_TRUE(is_updater_available_for(exe));

    write_file(dir / "pkg.tar.gz", "package");
    auto started = launch_updater_for(exe, verified(dir / "pkg.tar.gz"), "0.8.0");
    ASSERT_TRUE(started) << started.error().display();
    ASSERT_TRUE(eventually([&] { return !recorded_calls(dir / "tools.log").empty(); }));
    auto calls = recorded_calls(dir / "tools.log");
    ASSERT_EQ(calls.size(), 1u);
    // The target is the whole bundle, not the folder of the executable, and the pid is that of
    // this test process, which plays the running client.
    std::vector<std::string> expected{
        "updater",       "--update-package", (dir / "pkg.tar.gz").string(), "--target-path",
        bundle.string(), "--main-pid",       std::to_string(::getpid()),    "--version",
        "0.8.0"};
    EXPECT_EQ(calls[0], expected) << place;
  }
}

TEST(Updater, AbsentEverywhere) {
  TempFolder dir;
  fs::path exe = dir / "Korvane.app/Contents/MacOS/korvane-client";
  write_file(exe, "");
  auto found = get_updater_path_for(exe);
  ASSERT_FALSE(found);
  EXPECT_EQ(found.error().display(), "啟動更新程式失敗: 找不到 updater 執行檔，請確認已正確安裝");
  EXPECT_FALSE(is_updater_available_for(exe));
  // This package was neither written nor verified, yet the error is that of the lookup, so the
  // lookup comes first.
  auto started = launch_updater_for(exe, dir / "pkg.tar.gz", "0.8.0");
  ASSERT_FALSE(started);
  EXPECT_EQ(started.error(), found.error());
}

TEST(Updater, NeverGetsAPackageChangedSinceItsVerification) {
  TempFolder dir;
  ScopedEnv log("KORVANE_TOOLS_LOG", (dir / "tools.log").string());
  fs::path exe = dir / "Korvane.app/Contents/MacOS/korvane-client";
  write_file(exe, "");
  fs::copy_file(tools_dir() / "updater", dir / "Korvane.app/Contents/MacOS/updater");
  write_file(dir / "pkg.tar.gz", "verified package");
  // Only the record of the verified content matters here; the next line then changes the file
  // under the same name.
  verified(dir / "pkg.tar.gz");
  write_file(dir / "pkg.tar.gz", "swapped package");
  write_file(dir / "other.tar.gz", "never verified");
  for (const char* name : {"pkg.tar.gz", "other.tar.gz"}) {
    auto started = launch_updater_for(exe, dir / name, "0.8.0");
    ASSERT_FALSE(started) << name;
    EXPECT_EQ(started.error().kind, UpdateError::Kind::ChecksumMismatch) << name;
  }
  // The absence of a start cannot be polled for, so a wrongly started updater gets time to write
  // its log.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_TRUE(recorded_calls(dir / "tools.log").empty());
}

// The old bundle must go before the move: with the target folder still there, mv would put the new
// bundle inside it. The script deletes itself last, so its absence means that all other steps are
// over.
TEST(SwapScript, StepsInOrderWithTargetAndBundleAsArguments) {
  EXPECT_EQ(build_swap_script(),
            "#!/bin/bash\n"
            "sleep 2\n"
            "/bin/rm -rf \"$1\"\n"
            "/bin/mv \"$2\" \"$1\"\n"
            "/usr/bin/xattr -cr \"$1\" 2>/dev/null || true\n"
            "sleep 0.8\n"
            "/usr/bin/open -n \"$1\"\n"
            "/bin/rm -- \"$0\"\n");
  // The paths travel as separate arguments and never become part of the command text. After `bash
  // -c text`, the first argument is $0, here the script, and the next two are $1 and $2, so the
  // space in "x y" needs no escaping.
  auto argv = swap_script_launch_argv("/tmp/x y/korvane-update.sh", "/A/T.app", "/X/N.app");
  std::vector<std::string> expected{
      "/bin/bash",
      "-c",
      "nohup /bin/bash \"$0\" \"$1\" \"$2\" </dev/null >/dev/null 2>&1 &",
      "/tmp/x y/korvane-update.sh",
      "/A/T.app",
      "/X/N.app"};
  EXPECT_EQ(argv, expected);
}

}  // namespace
