// The user's own temporary folder: TMPDIR only when nobody else can write it, else the user's
// cache folder. A shared folder like /tmp would let another user take the update's names first.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "support/scoped_env.hpp"
#include "support/temp_folder.hpp"
#include "util/paths.hpp"

namespace {

namespace fs = std::filesystem;
using test_support::ScopedEnv;
using test_support::TempFolder;

void make_dir(const fs::path& p, mode_t mode) {
  fs::create_directories(p);
  ASSERT_EQ(::chmod(p.c_str(), mode), 0);
}

TEST(UserTempDir, TmpdirOnlyWhenItIsTheUsersOwn) {
  struct Case {
    std::string what;
    std::optional<std::string> tmpdir;  // relative to the test folder; none: unset
    std::function<void(const fs::path&)> prepare;
    bool tmpdir_used;
  };
  std::vector<Case> cases{
      {"own, owner-only", "own", [](const fs::path& d) { make_dir(d, 0700); }, true},
      {"own, readable by others", "own", [](const fs::path& d) { make_dir(d, 0755); }, true},
      {"missing: made owner-only", "new/tmp", [](const fs::path&) {}, true},
      {"shared like /tmp", "shared", [](const fs::path& d) { make_dir(d, 01777); }, false},
      {"group-writable", "group", [](const fs::path& d) { make_dir(d, 0770); }, false},
      {"a file", "file", [](const fs::path& d) { (void)std::ofstream(d); }, false},
      {"unset", std::nullopt, [](const fs::path&) {}, false},
  };
  if (::geteuid() == 0) {
    cases.push_back({"owned by another user", "theirs",
                     [](const fs::path& d) {
                       make_dir(d, 0700);
                       ASSERT_EQ(::chown(d.c_str(), 65534, 65534), 0);
                     },
                     false});
  }
  for (const auto& c : cases) {
    TempFolder root;
    ScopedEnv cache("XDG_CACHE_HOME", (root / "cache").string());
    std::optional<std::string> tmpdir;
    if (c.tmpdir) {
      c.prepare(root / *c.tmpdir);
      tmpdir = (root / *c.tmpdir).string();
    }
    ScopedEnv tmp("TMPDIR", tmpdir);
    auto got = util::paths::user_temp_dir();
    ASSERT_TRUE(got) << c.what;
    EXPECT_EQ(*got, c.tmpdir_used ? root / *c.tmpdir : root / "cache") << c.what;
    if (c.tmpdir_used) {
      struct stat st {};
      ASSERT_EQ(::stat(got->c_str(), &st), 0) << c.what;
      EXPECT_EQ(st.st_mode & 022, 0u) << c.what;
    }
  }
}

TEST(UserTempDir, CacheFolderFromTheHomeWhenNotSet) {
  TempFolder root;
  ScopedEnv home("HOME", root.path().string());
  ScopedEnv cache("XDG_CACHE_HOME", std::nullopt);
  ScopedEnv tmp("TMPDIR", std::nullopt);
  EXPECT_EQ(util::paths::cache_dir(), root / ".cache");
  EXPECT_EQ(util::paths::user_temp_dir(), root / ".cache");
  ScopedEnv no_home("HOME", std::nullopt);
  EXPECT_EQ(util::paths::user_temp_dir(), std::nullopt);
}

}  // namespace
