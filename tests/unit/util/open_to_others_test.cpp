// Whether anyone but root and this user could change a path: the check made before the client
// runs a module or names itself in a login item. Real folders and modes; the folders another
// account owns are made with chown, so those rows need root.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "util/paths.hpp"

namespace {

namespace fs = std::filesystem;

constexpr uid_t kOtherUser = 65534;  // "nobody"
constexpr gid_t kOtherGroup = 65534;

// A fresh folder inside the build tree, where root or this user own every folder above (the
// system's temporary folder is writable by everyone, so nothing under it passes).
struct TrustedFolder {
  TrustedFolder() {
    std::string pattern =
        (fs::path(KORVANE_CLIENT_BIN).parent_path().parent_path() / "korvane-trust-test-XXXXXX")
            .string();
    if (::mkdtemp(pattern.data()) != nullptr) path = pattern;
  }
  ~TrustedFolder() {
    std::error_code ec;
    if (!path.empty()) fs::remove_all(path, ec);
  }
  fs::path path;
};

fs::path make_folder(const fs::path& p, mode_t mode) {
  fs::create_directories(p);
  ::chmod(p.c_str(), mode);
  return p;
}

fs::path make_file(const fs::path& p, mode_t mode) {
  std::ofstream(p) << "x";
  ::chmod(p.c_str(), mode);
  return p;
}

TEST(OpenToOthers, OnlyRootAndTheUserMayChangeThePathOrAnyFolderAbove) {
  TrustedFolder t;
  ASSERT_FALSE(t.path.empty());
  if (auto why = util::paths::open_to_others(t.path))
    GTEST_SKIP() << "the build tree itself is open to others: " << *why;
  const bool root = ::geteuid() == 0;

  auto own = make_folder(t.path / "own", 0755);
  auto program = make_file(own / "korvane-client", 0755);
  auto everyone = make_folder(t.path / "everyone", 0777);
  auto sticky = make_folder(t.path / "sticky", 01777);
  auto group = make_folder(t.path / "group", 0775);
  auto open_file = make_file(own / "open-file", 0666);
  fs::create_directory_symlink(everyone, own / "link-to-everyone");
  auto others = make_folder(t.path / "others", 0755);
  auto others_group = make_folder(t.path / "others-group", 0775);
  if (root) {
    ASSERT_EQ(::chown(others.c_str(), kOtherUser, kOtherGroup), 0);
    ASSERT_EQ(::chown(others_group.c_str(), 0, kOtherGroup), 0);
  }

  struct Case {
    fs::path path;
    std::optional<std::string> refused_at;  // the place named in the reason
    bool needs_root = false;
  } cases[] = {
      {own, std::nullopt},
      {program, std::nullopt},
      {own / "missing" / "korvane-client", std::nullopt},  // only we could make it
      {everyone / "korvane-client", everyone.string()},
      {everyone / "gone" / "korvane-client", everyone.string()},  // removed, as at a reboot
      {sticky / "korvane-client", sticky.string()},
      {open_file, open_file.string()},
      {own / "link-to-everyone" / "korvane-client", everyone.string()},
      {others / "korvane-client", others.string(), true},
      {others_group / "korvane-client", others_group.string(), true},
      {fs::path("/tmp/korvane-never-made/korvane-client"), fs::weakly_canonical("/tmp").string()},
  };
  for (const auto& c : cases) {
    if (c.needs_root && !root) continue;
    auto why = util::paths::open_to_others(c.path);
    if (!c.refused_at) {
      EXPECT_FALSE(why) << c.path << ": " << *why;
    } else {
      ASSERT_TRUE(why) << c.path;
      EXPECT_EQ(why->rfind(*c.refused_at + " ", 0), 0u) << *why;
    }
  }
  // A group of root's own may write (an administrators' folder).
  if (root) {
    ASSERT_EQ(::chown(group.c_str(), 0, 0), 0);
    EXPECT_FALSE(util::paths::open_to_others(group / "korvane-client"));
  }
}

// What is opened at once may sit in a sticky folder (the shared temporary folder): nobody else
// can remove or swap what stands there. What others made there, or a folder everyone may write,
// still fails.
TEST(OpenToOthers, NowASharedStickyFolderHoldsWhatStandsInIt) {
  TrustedFolder t;
  ASSERT_FALSE(t.path.empty());
  if (auto why = util::paths::open_to_others(t.path))
    GTEST_SKIP() << "the build tree itself is open to others: " << *why;
  const bool root = ::geteuid() == 0;
  auto sticky = make_folder(t.path / "sticky", 01777);
  auto ours = make_folder(sticky / "ours" / "lib", 0755);
  auto module = make_file(ours / "korvane-webview.so", 0644);
  auto everyone = make_folder(t.path / "everyone", 0777);
  auto theirs = make_folder(sticky / "theirs", 0755);
  if (root) {
    ASSERT_EQ(::chown(theirs.c_str(), kOtherUser, kOtherGroup), 0);
  }

  EXPECT_FALSE(util::paths::open_to_others_now(module));
  EXPECT_TRUE(util::paths::open_to_others(module));  // not for a login item: it may be gone later
  auto open_file = make_file(ours / "open.so", 0666);
  EXPECT_TRUE(util::paths::open_to_others_now(open_file));
  EXPECT_TRUE(util::paths::open_to_others_now(make_file(everyone / "korvane-webview.so", 0644)));
  if (root) {
    auto planted = make_file(theirs / "korvane-webview.so", 0644);
    auto why = util::paths::open_to_others_now(planted);
    ASSERT_TRUE(why);
    EXPECT_EQ(why->rfind(theirs.string() + " ", 0), 0u) << *why;
  }
}

}  // namespace
