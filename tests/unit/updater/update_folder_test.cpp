// The update folder is the user's own: a name another local user takes first in a shared
// temporary folder (like /tmp) neither blocks the update nor becomes its folder.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "support/scoped_env.hpp"
#include "support/temp_folder.hpp"
#include "updater/download.hpp"

namespace {

namespace fs = std::filesystem;
using test_support::ScopedEnv;
using test_support::TempFolder;

TEST(UpdateFolder, ANamePlantedInASharedTemporaryFolderChangesNothing) {
  TempFolder root;
  const fs::path shared = root / "shared-tmp";
  fs::create_directories(shared);
  ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);  // like /tmp
  // What another user leaves there first: their own folder (open to all when this test cannot
  // hand it to another user).
  const fs::path planted = shared / "korvane-update";
  fs::create_directories(planted);
  if (::geteuid() == 0) {
    ASSERT_EQ(::chown(planted.c_str(), 65534, 65534), 0);
  } else {
    ASSERT_EQ(::chmod(planted.c_str(), 0777), 0);
  }
  ScopedEnv tmp("TMPDIR", shared.string());
  ScopedEnv cache("XDG_CACHE_HOME", (root / "cache").string());

  auto dir = updater::get_update_temp_dir();
  ASSERT_TRUE(dir) << dir.error().display();
  EXPECT_EQ(*dir, root / "cache" / "korvane-update");
  struct stat st {};
  ASSERT_EQ(::stat(dir->c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, ::geteuid());
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

}  // namespace
