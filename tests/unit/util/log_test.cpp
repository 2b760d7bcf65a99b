// The log file: owner-only, rotated at 1 MB into three files, and the level from KORVANE_LOG.
#include "util/log.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "support/temp_folder.hpp"

namespace {

namespace fs = std::filesystem;

mode_t mode_of(const fs::path& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0 ? (st.st_mode & 0777) : 0;
}

std::string read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

struct LogFile : ::testing::Test {
  test_support::TempFolder tmp;
  fs::path folder = tmp.path() / "state" / "korvane-client";
  fs::path file = folder / "korvane-client.log";
  void TearDown() override {
    ::unsetenv("KORVANE_LOG");
    util::log::init(fs::path());  // back to standard error only
  }
};

TEST_F(LogFile, OwnerOnlyAndRotatedIntoThreeFiles) {
  util::log::init(folder);
  util::log::warn("first line");
  util::log::flush();
  EXPECT_EQ(mode_of(folder), 0700u);
  EXPECT_EQ(mode_of(file), 0600u);
  EXPECT_NE(read(file).find("[warning] first line"), std::string::npos);

  const std::string line(1000, 'x');
  for (int i = 0; i < 4000; ++i) util::log::info(line);  // about 4 MB
  util::log::flush();
  for (const char* name : {"korvane-client.log", "korvane-client.1.log", "korvane-client.2.log",
                           "korvane-client.3.log"}) {
    ASSERT_TRUE(fs::exists(folder / name)) << name;
    EXPECT_EQ(mode_of(folder / name), 0600u) << name;
    EXPECT_LE(fs::file_size(folder / name), 1024u * 1024u + 2048u) << name;
  }
  EXPECT_FALSE(fs::exists(folder / "korvane-client.4.log"));
}

TEST_F(LogFile, LevelFromTheSetting) {
  struct Case {
    const char* setting;
    bool debug_written;
    bool warning_written;
  };
  for (Case c : {Case{nullptr, false, true}, Case{"debug", true, true}, Case{"warn", false, true},
                 Case{"off", false, false}, Case{"nonsense", false, true}}) {
    if (c.setting)
      ::setenv("KORVANE_LOG", c.setting, 1);
    else
      ::unsetenv("KORVANE_LOG");
    fs::remove_all(folder);
    util::log::init(folder);
    util::log::debug("a debug line");
    util::log::warn("a warning line");
    util::log::flush();
    const std::string text = read(file);
    const std::string name = c.setting ? c.setting : "(unset)";
    EXPECT_EQ(text.find("a debug line") != std::string::npos, c.debug_written) << name;
    EXPECT_EQ(text.find("a warning line") != std::string::npos, c.warning_written) << name;
  }
}

// A file another user could point elsewhere is never written through: a link named like the log
// file, in our folder or in one that others can write, leaves its target alone.
TEST_F(LogFile, APlantedLinkIsNotFollowed) {
  struct Case {
    std::string what;
    std::function<void(const fs::path& folder, const fs::path& target)> prepare;
  };
  std::vector<Case> cases{
      {"a link in our own folder",
       [](const fs::path& d, const fs::path& target) {
         fs::create_directories(d);
         fs::permissions(d, fs::perms::owner_all);
         fs::create_symlink(target, d / "korvane-client.log");
       }},
      {"a link in a folder open to everyone",
       [](const fs::path& d, const fs::path& target) {
         fs::create_directories(d);
         fs::permissions(d, fs::perms::all);
         fs::create_symlink(target, d / "korvane-client.log");
       }},
      {"the folder itself a link",
       [](const fs::path& d, const fs::path& target) {
         fs::create_directories(d.parent_path() / "elsewhere");
         fs::create_symlink(target, d.parent_path() / "elsewhere" / "korvane-client.log");
         fs::create_directory_symlink(d.parent_path() / "elsewhere", d);
       }},
  };
  if (::geteuid() == 0) {
    cases.push_back({"a folder of another user", [](const fs::path& d, const fs::path& target) {
                       fs::create_directories(d);
                       fs::permissions(d, fs::perms::owner_all);
                       fs::create_symlink(target, d / "korvane-client.log");
                       ASSERT_EQ(::chown(d.c_str(), 65534, 65534), 0);
                     }});
  }
  for (const auto& c : cases) {
    test_support::TempFolder root;
    const fs::path target = root / "someone-elses-file";
    {
      std::ofstream out(target);
      out << "theirs\n";
    }
    fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                fs::perms::others_read);
    const fs::path logs = root / "state" / "korvane-client";
    c.prepare(logs, target);

    util::log::init(logs);
    util::log::warn("a line that must not reach the target");
    util::log::flush();
    util::log::init(fs::path());

    EXPECT_EQ(mode_of(target), 0644u) << c.what;
    EXPECT_EQ(read(target), "theirs\n") << c.what;
  }
}

}  // namespace
