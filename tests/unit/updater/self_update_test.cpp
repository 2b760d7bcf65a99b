#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "runtime/runtime.hpp"
#include "support/posix/updater_files.hpp"
#include "updater/archive.hpp"
#include "updater/launcher.hpp"
#include "updater/replaceable.hpp"
#include "updater/signature.hpp"
#include "updater/texts.hpp"

using namespace updater;
using namespace updater_test;
using test_support::ScopedEnv;
using test_support::TempFolder;

namespace {

// The provider's team: the running client and the packages are signed by it unless a test says
// otherwise.
const std::string TEAM = "A1B2C3D4E5";

std::string requirement_of(const std::string& team) {
  return "-R=anchor apple generic and certificate leaf[subject.OU] = \"" + team + "\"";
}

// A client installed at <root>/Applications/<bundle>, recording stand-ins for codesign, xattr,
// open and sleep first on PATH, the real tar and bash, and the temporary folder inside <root>.
class SelfUpdate : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(root.path() / "tmp");
    const char* old_path = std::getenv("PATH");
    path_env.emplace("PATH", tools_dir().string() + ":" + (old_path ? old_path : "/usr/bin:/bin"));
    install("Korvane.app");
    options.platform = "macos";
    options.signature.development_build = false;  // as every customer's build
    options.tools = stand_in_swap_tools();
  }

  // The running client; `team`: the Team ID its signature carries (the codesign stand-in reads
  // it from the bundle), none: unsigned or ad hoc.
  void install(const std::string& bundle_name, std::optional<std::string> team = TEAM) {
    target = root / "Applications" / bundle_name;
    options.executable = target / "Contents/MacOS/korvane-client";
    write_file(*options.executable, "old");
    if (team) write_file(target / "Contents/team-id", *team);
  }

  // A package holding `member` (a path inside the archive) with the new executable, signed by
  // `team` (none: no Team ID), its signature broken when `intact` is false.
  fs::path package(const std::string& bundle_path, std::optional<std::string> team = TEAM,
                   bool intact = true) {
    fs::path stage = root / "stage";
    fs::remove_all(stage);
    write_file(stage / bundle_path / "Contents/MacOS/korvane-client", "new");
    if (team) write_file(stage / bundle_path / "Contents/team-id", *team);
    if (!intact) write_file(stage / bundle_path / "Contents/signature-invalid", "");
    fs::path pkg = root / "korvane-client-0.8.0.tar.gz";
    make_tar_gz(stage, pkg);
    return verified(pkg);
  }

  fs::path script() const { return root / "tmp" / "korvane-update.sh"; }
  fs::path extract() const { return root / "tmp" / "korvane-update-extract"; }

  // Waits for the detached script to finish: it removes itself last.
  void wait_for_script() {
    // A failed assertion here leaves only this helper; the calling test goes on.
    ASSERT_TRUE(eventually([&] { return !fs::exists(script()); }));
  }

  // `root` must stay ahead of the two variables below, which build their values from it. Members
  // are destroyed in reverse, so the environment is restored before the folder is removed.
  TempFolder root;
  ScopedEnv tmp{"TMPDIR", (root / "tmp").string()};
  ScopedEnv log{"KORVANE_TOOLS_LOG", (root / "tools.log").string()};
  // Optional because its value depends on the PATH found in SetUp.
  std::optional<ScopedEnv> path_env;
  fs::path target;
  SelfUpdateOptions options;
};

TEST_F(SelfUpdate, ReplacesTheBundleOpensItAndRemovesTheScript) {
  auto pkg = package("Korvane.app");
  auto done = runtime::block_on(perform_macos_self_update(pkg, options));
  ASSERT_TRUE(done) << done.error().display();
  wait_for_script();

  EXPECT_EQ(read_file(target / "Contents/MacOS/korvane-client"), "new");
  EXPECT_FALSE(fs::exists(extract() / "Korvane.app"));  // moved, not copied
  EXPECT_TRUE(fs::exists(pkg));
  auto calls = recorded_calls(root / "tools.log");
  std::vector<std::vector<std::string>> expected{
      {"codesign", "-dv", target.string()},
      {"codesign", "--verify", "--deep", "--strict", requirement_of(TEAM),
       (extract() / "Korvane.app").string()},
      {"sleep", "2"},
      {"xattr", "-cr", target.string()},
      {"sleep", "0.8"},
      {"open", "-n", target.string()}};
  EXPECT_EQ(calls, expected);
}

TEST_F(SelfUpdate, NamesWithQuotesDollarsAndBackticksRunNothing) {
  // Relative commands in an injected text would run in the script's working folder.
  fs::create_directories(root / "cwd");
  ASSERT_EQ(::chdir((root / "cwd").c_str()), 0);
  // The two names together hold both kinds of quotes, a command substitution, backticks and a
  // backslash, so a path pasted into shell text would break it or run a touch.
  install("Old\"$(touch pwned1)`touch pwned2`'.app");
  auto pkg = package("New\"$(touch pwned3)`touch pwned4`\\'.app");
  auto done = perform_macos_self_update_blocking(pkg, options);
  ASSERT_TRUE(done) << done.error().display();
  wait_for_script();
  // Leaves the working folder before the fixture deletes it, as the setting belongs to the whole
  // process and later tests would inherit it.
  ASSERT_EQ(::chdir("/"), 0);

  EXPECT_EQ(read_file(target / "Contents/MacOS/korvane-client"), "new");
  // Only names that begin with "pwned" count: the bundle's own name contains "pwned1" further in
  // and must not match.
  for (auto& entry : fs::recursive_directory_iterator(root.path()))
    EXPECT_EQ(entry.path().filename().string().rfind("pwned", 0), std::string::npos)
        << entry.path();
  auto calls = recorded_calls(root / "tools.log");
  ASSERT_FALSE(calls.empty());
  // The odd name reaches open as a single, unchanged argument.
  EXPECT_EQ(calls.back(), (std::vector<std::string>{"open", "-n", target.string()}));
}

// The new bundle must verify against a requirement naming the running bundle's Team ID. A running
// bundle without one is refused in a customer's build; only a development build then takes a
// bundle that merely verifies. Otherwise nothing is swapped or started and the failure is the one
// of a package that is not the published one.
TEST_F(SelfUpdate, NewBundleSignatureAndTeam) {
  const std::string bundle = (extract() / "Korvane.app").string();
  const std::vector<std::string> display{"codesign", "-dv", "(target)"};
  const std::vector<std::string> verify{"codesign", "--verify", "--deep", "--strict", bundle};
  const std::vector<std::string> verify_team{"codesign", "--verify",           "--deep",
                                             "--strict", requirement_of(TEAM), bundle};
  struct Case {
    const char* what;
    std::optional<std::string> running_team;
    std::optional<std::string> new_team;
    bool intact;
    bool development_build;
    bool swapped;
    std::vector<std::vector<std::string>> codesign;
  };
  const Case cases[] = {
      {"valid, same team", TEAM, TEAM, true, false, true, {display, verify_team}},
      {"invalid signature", TEAM, TEAM, false, false, false, {display, verify_team}},
      {"other team", TEAM, "Z9Y8X7W6V5", true, false, false, {display, verify_team}},
      {"new bundle without a team", TEAM, std::nullopt, true, false, false, {display, verify_team}},
      {"running team unreadable: refused", std::nullopt, TEAM, true, false, false, {display}},
      {"running team unreadable, development build: only verified",
       std::nullopt,
       "Z9Y8X7W6V5",
       true,
       true,
       true,
       {display, verify}},
      {"development build, new invalid",
       std::nullopt,
       std::nullopt,
       false,
       true,
       false,
       {display, verify}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(root / "Applications");
    fs::remove(root / "tools.log");
    install("Korvane.app", c.running_team);
    options.signature.development_build = c.development_build;
    auto done =
        perform_macos_self_update_blocking(package("Korvane.app", c.new_team, c.intact), options);
    if (c.swapped) {
      ASSERT_TRUE(done) << done.error().display();
      wait_for_script();
      EXPECT_EQ(read_file(target / "Contents/MacOS/korvane-client"), "new");
    } else {
      ASSERT_FALSE(done);
      EXPECT_EQ(done.error().display(), texts::CHECKSUM_MISMATCH);
      EXPECT_EQ(read_file(target / "Contents/MacOS/korvane-client"), "old");
      EXPECT_FALSE(fs::exists(script()));
    }
    std::vector<std::vector<std::string>> codesign;
    for (auto& call : recorded_calls(root / "tools.log"))
      if (call.front() == "codesign") codesign.push_back(call);
    auto expected = c.codesign;
    for (auto& call : expected)
      if (call.back() == "(target)") call.back() = target.string();
    EXPECT_EQ(codesign, expected);
  }
}

// Without a codesign that starts, nothing can be verified: refused, even for a development build.
TEST_F(SelfUpdate, CodesignThatCannotStartRefusesTheUpdate) {
  // Only the tools the unpacking needs, so that no codesign of the system (a Mac has one in
  // /usr/bin) can answer.
  fs::create_directories(root / "bin");
  fs::create_symlink(tools_dir() / "sleep", root / "bin" / "sleep");
  for (const char* tool : {"tar", "gzip"}) {
    auto found = on_path(tool);
    ASSERT_TRUE(found) << tool;
    fs::create_symlink(*found, root / "bin" / tool);
  }
  fs::path not_executable = root / "unstartable" / "codesign";
  write_file(not_executable, "#!/bin/bash\nexit 0\n");
  fs::permissions(not_executable, fs::perms::owner_read | fs::perms::owner_write);
  struct Case {
    const char* what;
    std::string path;
  } cases[] = {
      {"missing", (root / "bin").string()},
      {"not executable", (root / "unstartable").string() + ":" + (root / "bin").string()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScopedEnv path("PATH", c.path);
    if (c.what == std::string("missing")) {
      ASSERT_NE(::system("command -v codesign >/dev/null 2>&1"), 0);
    }
    auto done = perform_macos_self_update_blocking(package("Korvane.app"), options);
    ASSERT_FALSE(done);
    EXPECT_EQ(done.error().display(), texts::CHECKSUM_MISMATCH);
    EXPECT_EQ(read_file(target / "Contents/MacOS/korvane-client"), "old");
    EXPECT_FALSE(fs::exists(script()));
  }
}

TEST(CodesignDisplay, TeamIdentifier) {
  struct Case {
    const char* output;
    std::optional<std::string> team;
  } cases[] = {
      {"Executable=/A.app/Contents/MacOS/a\nTeamIdentifier=A1B2C3D4E5\nSealed Resources=x\n",
       "A1B2C3D4E5"},
      {"Identifier=a\r\nTeamIdentifier=A1B2C3D4E5\r\n", "A1B2C3D4E5"},
      {"Signature=adhoc\nTeamIdentifier=not set\n", std::nullopt},
      // Only the exact line of a well-formed Team ID, and only when there is one such line: a
      // name inside the bundle may carry a line break and a line of its own.
      {"Identifier=x\nTeamIdentifier=Z9Y8X7W6V5\nTeamIdentifier=A1B2C3D4E5\n", std::nullopt},
      {"TeamIdentifier=A1B2C3D4E5 \n", std::nullopt},
      {"TeamIdentifier=a1b2c3d4e5\n", std::nullopt},
      {"TeamIdentifier=A1B2C3D4E\n", std::nullopt},
      {"TeamIdentifier=A1B2C3D4E5\" or true\n", std::nullopt},
      {"TeamIdentifier=\n", std::nullopt},
      {"/A.app: code object is not signed at all\n", std::nullopt},
      {"XTeamIdentifier=A1B2C3D4E5\n", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(team_identifier_in(c.output), c.team) << c.output;
}

// The cases stop at different steps: a bundle is accepted only at the top level of the archive,
// tar fails on plain text, and a package can vanish after its verification. Each one is verified
// first, so none of them fails merely for being unknown.
TEST_F(SelfUpdate, FailuresBeforeTheScriptStartsLeaveTheClientInPlace) {
  struct Case {
    std::string name;
    std::function<fs::path()> make_package;
    std::string display;
  };
  std::vector<Case> cases{
      {"BundleInSubfolder", [&] { return package("Payload/Korvane.app"); },
       "IO 錯誤: 解壓縮後找不到 .app bundle"},
      {"NotGzip",
       [&] {
         write_file(root / "plain.tar.gz", "this is not an archive");
         return verified(root / "plain.tar.gz");
       },
       "IO 錯誤: tar 解壓縮失敗"},
      {"MissingPackage",
       [&] {
         write_file(root / "absent.tar.gz", "x");
         verified(root / "absent.tar.gz");
         // Removed after it was recorded, so the answer is an IO error and not a checksum
         // mismatch.
         fs::remove(root / "absent.tar.gz");
         return root / "absent.tar.gz";
       },
       "IO 錯誤: No such file or directory"},
  };
  for (const auto& c : cases) {
    auto done = perform_macos_self_update_blocking(c.make_package(), options);
    ASSERT_FALSE(done) << c.name;
    EXPECT_EQ(done.error().display(), c.display) << c.name;
    EXPECT_EQ(read_file(target / "Contents/MacOS/korvane-client"), "old") << c.name;
    EXPECT_FALSE(fs::exists(script())) << c.name;
  }
}

TEST_F(SelfUpdate, ScriptThatCannotBeWritten) {
  // A path that is a folder cannot be opened for writing, whatever rights the user has.
  fs::create_directories(script());  // a folder where the script should go
  auto done = perform_macos_self_update_blocking(package("Korvane.app"), options);
  ASSERT_FALSE(done);
  EXPECT_EQ(done.error().kind, UpdateError::Kind::Io);
  // Compares the beginning only; what follows is the reason for the failed write.
  EXPECT_EQ(done.error().display().rfind("IO 錯誤: 寫入更新腳本失敗: ", 0), 0u)
      << done.error().display();
  EXPECT_EQ(read_file(target / "Contents/MacOS/korvane-client"), "old");
}

TEST_F(SelfUpdate, ArchiveMembersOutsideTheUnpackFolderAreRefused) {
  write_file(root / "stage" / "Korvane.app" / "x", "x");
  fs::create_directories(root / "stage" / "inner");
  fs::path pkg = root / "evil.tar.gz";
  // Named from a folder below it, every member starts with "../"; -P keeps that (GNU tar and
  // bsdtar alike).
  ASSERT_EQ(sh("tar -czPf " + shell_quote(pkg.string()) + " -C " +
               shell_quote((root / "stage" / "inner").string()) + " ../Korvane.app"),
            0);
  auto done = perform_macos_self_update_blocking(verified(pkg), options);
  ASSERT_FALSE(done);
  EXPECT_EQ(done.error().display(),
            std::string("IO 錯誤: ") + texts::UNSAFE_ARCHIVE_MEMBER_PREFIX + "../Korvane.app/");
  EXPECT_FALSE(fs::exists(root / "tmp" / "Korvane.app"));
  EXPECT_EQ(read_file(target / "Contents/MacOS/korvane-client"), "old");
}

TEST_F(SelfUpdate, OnlyForMacosBundles) {
  for (const char* platform : {"linux", "windows"}) {
    options.platform = platform;
    auto done = perform_macos_self_update_blocking(package("Korvane.app"), options);
    ASSERT_FALSE(done) << platform;
    EXPECT_EQ(done.error().kind, UpdateError::Kind::UnsupportedPlatform);
    // The platform is refused before anything is unpacked, although the package itself is valid.
    EXPECT_FALSE(fs::exists(extract())) << platform;
    EXPECT_EQ(read_file(target / "Contents/MacOS/korvane-client"), "old");
  }
}

// A package changed after its verification, or one this process never verified, is neither
// unpacked nor installed: the folder it sat in may have been open to someone else.
TEST_F(SelfUpdate, PackageSwappedAfterVerificationIsRefused) {
  auto pkg = package("Korvane.app");
  fs::path evil = root / "evil";
  write_file(evil / "Korvane.app/Contents/MacOS/korvane-client", "evil");
  // Rewritten without a new call to verified(), so the recorded content no longer matches the
  // file.
  make_tar_gz(evil, pkg);  // same name, other content
  fs::path stranger = root / "stranger.tar.gz";
  make_tar_gz(evil, stranger);  // never verified
  for (const auto& p : {pkg, stranger}) {
    auto done = perform_macos_self_update_blocking(p, options);
    ASSERT_FALSE(done) << p;
    EXPECT_EQ(done.error().kind, UpdateError::Kind::ChecksumMismatch) << p;
    EXPECT_FALSE(fs::exists(extract() / "Korvane.app")) << p;
    EXPECT_FALSE(fs::exists(script())) << p;
    EXPECT_EQ(read_file(target / "Contents/MacOS/korvane-client"), "old");
  }
}

// The swap script deletes its target: outside a bundle that would be the executable's folder with
// everything beside it.
TEST_F(SelfUpdate, OutsideABundleNothingIsTouched) {
  fs::path exe = root / "opt/client/bin/korvane-client";
  write_file(exe, "old");
  write_file(root / "opt/client/bin/sibling-program", "keep me");
  options.executable = exe;
  auto done = perform_macos_self_update_blocking(package("Korvane.app"), options);
  ASSERT_FALSE(done);
  // The error names the folder that would have been the target: the executable's own.
  EXPECT_EQ(done.error().display(), std::string("啟動更新程式失敗: ") +
                                        texts::INSTALL_TARGET_NOT_BUNDLE_PREFIX +
                                        (root / "opt/client/bin").string());
  EXPECT_FALSE(fs::exists(script()));
  EXPECT_FALSE(fs::exists(extract()));
  // Nothing was started that could still remove the folder later.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(read_file(root / "opt/client/bin/sibling-program"), "keep me");
  EXPECT_EQ(read_file(exe), "old");
}

// A bundle the swap could not replace: refused before anything is started, the package kept.
TEST_F(SelfUpdate, ATranslocatedBundleIsLeftAsItIs) {
  install("private/var/folders/x/T/AppTranslocation/0F1E2D3C/d/Korvane.app");
  auto pkg = package("Korvane.app");
  auto done = perform_macos_self_update_blocking(pkg, options);
  ASSERT_FALSE(done);
  EXPECT_EQ(done.error().kind, UpdateError::Kind::NotReplaceable);
  EXPECT_EQ(done.error().display(), texts::NOT_REPLACEABLE_PREFIX + target.string());
  EXPECT_EQ(read_file(target / "Contents/MacOS/korvane-client"), "old");
  EXPECT_TRUE(fs::exists(pkg));
  EXPECT_FALSE(fs::exists(script()));
  for (auto& call : recorded_calls(root / "tools.log")) EXPECT_EQ(call.front(), "codesign");
}

// Whether `why_not_replaceable(bundle)` finds a reason, asked as a user without privileges: root
// may write anywhere, so under root the question goes to a child that has become "nobody", for
// whom the test's folders are made.
constexpr uid_t NOBODY = 65534;

bool refused_as_a_plain_user(const fs::path& bundle) {
  if (::geteuid() != 0) return why_not_replaceable(bundle).has_value();
  pid_t pid = ::fork();
  if (pid == 0) {
    if (::setgid(NOBODY) != 0 || ::setuid(NOBODY) != 0) ::_exit(2);
    ::_exit(why_not_replaceable(bundle) ? 1 : 0);
  }
  int status = 0;
  if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return false;
  EXPECT_NE(WEXITSTATUS(status), 2) << "could not become nobody";
  return WEXITSTATUS(status) == 1;
}

TEST(Replaceable, EveryFolderTheSwapChangesMustBeWritable) {
  struct Case {
    const char* what;
    const char* read_only;  // relative to the folder that holds the bundle; "" for none
    bool refused;
  } cases[] = {
      {"all writable", "", false},
      {"its folder", ".", true},
      {"the bundle", "Korvane.app", true},
      {"a folder inside", "Korvane.app/Contents/Resources", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder root;
    const fs::path apps = root / "Applications";
    write_file(apps / "Korvane.app/Contents/MacOS/korvane-client", "old");
    write_file(apps / "Korvane.app/Contents/Resources/icon.icns", "icon");
    if (::geteuid() == 0) {
      ASSERT_EQ(::chmod(root.path().c_str(), 0755), 0);
      ASSERT_EQ(::chown(apps.c_str(), NOBODY, NOBODY), 0);
      for (auto& e : fs::recursive_directory_iterator(apps))
        ASSERT_EQ(::chown(e.path().c_str(), NOBODY, NOBODY), 0);
    }
    if (*c.read_only) {
      ASSERT_EQ(::chmod((apps / c.read_only).c_str(), 0555), 0);
    }
    EXPECT_EQ(refused_as_a_plain_user(apps / "Korvane.app"), c.refused);
    if (*c.read_only) {
      ASSERT_EQ(::chmod((apps / c.read_only).c_str(), 0755), 0);
    }
  }
  EXPECT_TRUE(why_not_replaceable("/private/var/folders/x/T/AppTranslocation/1A/d/Korvane.app"));
}

// The target must end in ".app", in this case exactly, and the executable must lie below it.
// "/Applications/K.app/../x/k" begins with the target but resolves to "/Applications/x/k", so a
// plain prefix comparison would wrongly accept it. A target equal to the executable is refused
// too.
TEST(InstallTarget, OnlyABundleHoldingTheExecutable) {
  struct Case {
    const char* target;
    const char* exe;
    bool accepted;
  };
  for (auto c : {Case{"/Applications/K.app", "/Applications/K.app/Contents/MacOS/k", true},
                 Case{"/opt/client/bin", "/opt/client/bin/k", false},
                 Case{"/Applications/K.app", "/Applications/Other.app/Contents/MacOS/k", false},
                 Case{"/Applications/K.app", "/Applications/K.app/../x/k", false},
                 Case{"/Applications/K.App", "/Applications/K.App/Contents/MacOS/k", false},
                 Case{"/Applications/K.app", "/Applications/K.app", false}}) {
    auto got = check_install_target(c.target, fs::path(c.exe));
    EXPECT_EQ(got.has_value(), c.accepted) << c.target << " " << c.exe;
    if (!got) {
      EXPECT_EQ(got.error().kind, UpdateError::Kind::LaunchFailed);
    }
  }
}

// Absolute names are unsafe, and so is ".." as a whole path component, even in "a/..", which leads
// no further than the starting folder. Dots inside a longer name, as in "a..b" or "..a", are
// ordinary characters.
TEST(ArchiveMemberNames, UnsafeOnes) {
  for (const char* bad : {"/etc/passwd", "../x", "a/../../x", "a/..", ".."})
    EXPECT_TRUE(is_unsafe_member_name(bad)) << bad;
  for (const char* ok : {"Korvane.app/", "./Korvane.app/Contents", "a..b/c", "..a/b", "a/b.."})
    EXPECT_FALSE(is_unsafe_member_name(ok)) << ok;
}

}  // namespace
