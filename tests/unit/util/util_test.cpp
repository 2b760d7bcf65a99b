#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include "util/atomic_file.hpp"
#include "util/json.hpp"
#include "util/settings.hpp"
#include "util/sha256.hpp"
#include "util/text.hpp"
#include "util/uuid.hpp"

namespace fs = std::filesystem;
using namespace util;

TEST(Json, RejectsDuplicateKeysAtAnyDepthAndChecksKinds) {
  EXPECT_TRUE(json::parse(R"({"a":1,"b":{"a":2}})"));
  auto dup = json::parse(R"({"a":1,"b":{"c":2,"c":3}})");
  ASSERT_FALSE(dup);
  EXPECT_NE(dup.error().find("duplicate field `c`"), std::string::npos);
  EXPECT_FALSE(json::parse("not json"));

  auto j = *json::parse(R"({"port":70000,"neg":-1,"s":"x","n":null})");
  EXPECT_FALSE(json::req_u16(j, "port"));
  EXPECT_FALSE(json::req_u64(j, "neg"));
  EXPECT_EQ(*json::req_i64(j, "neg"), -1);
  EXPECT_FALSE(json::req_bool(j, "s"));
  EXPECT_EQ(*json::opt_string(j, "n"), std::nullopt);
  EXPECT_EQ(*json::opt_string(j, "absent"), std::nullopt);
  EXPECT_FALSE(json::opt_string(j, "port"));
  EXPECT_FALSE(json::req_string(j, "n"));
}

TEST(Text, Utf8Validation) {
  struct Case {
    std::string s;
    bool ok;
  };
  for (const auto& c : std::vector<Case>{{"plain", true},
                                         {"Korvane資訊", true},
                                         {"\xC3\x28", false},
                                         {"\xC0\xAF", false},          // overlong
                                         {"\xED\xA0\x80", false},      // surrogate
                                         {"\xF4\x90\x80\x80", false},  // past U+10FFFF
                                         {"\xE8\xB3", false}}) {       // cut short
    EXPECT_EQ(text::is_valid_utf8(c.s), c.ok) << c.s;
  }
}

TEST(Settings, BaseAddressMustBeHttpsUnlessLoopback) {
  struct Case {
    const char* url;
    bool ok;
  };
  for (const auto& c : std::vector<Case>{{"https://service.example", true},
                                         {"http://127.0.0.1:8080", true},
                                         {"http://127.9.8.7", true},
                                         {"http://localhost:1", true},
                                         {"http://[::1]:9", true},
                                         {"http://service.example", false},
                                         {"http://127.0.0.1.evil.example", false},
                                         {"ftp://127.0.0.1", false}}) {
    EXPECT_EQ(settings::is_acceptable_base_url(c.url), c.ok) << c.url;
  }
}

TEST(AtomicFile, WritesWholeWithModeAndACrashBeforeRenameKeepsTheOldFile) {
  auto dir = fs::temp_directory_path() / ("korvane-util-" + uuid_v4());
  fs::create_directories(dir);
  auto path = dir / "f.json";
  ASSERT_TRUE(
      write_file_atomically(path, "old", {.mode = fs::perms::owner_read | fs::perms::owner_write}));
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_TRUE(write_file_atomically(path, "new", {.stop_before_rename = true}));
  EXPECT_EQ(*read_file(path), "old");
  fs::remove_all(dir);
}

TEST(Identifiers, UuidAndSha256Forms) {
  auto id = uuid_v4();
  ASSERT_EQ(id.size(), 36u);
  EXPECT_EQ(id[14], '4');
  EXPECT_NE(std::string("89ab").find(id[19]), std::string::npos);
  EXPECT_EQ(id, text::to_lower_ascii(id));
  EXPECT_NE(uuid_v4(), id);
  EXPECT_EQ(sha256_hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}
