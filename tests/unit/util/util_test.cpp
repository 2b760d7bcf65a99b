#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <filesystem>

#include "support/temp_folder.hpp"
#include "util/atomic_file.hpp"
#include "util/hex.hpp"
#include "util/json.hpp"
#include "util/settings.hpp"
#include "util/sha256.hpp"
#include "util/text.hpp"
#include "util/uuid.hpp"

namespace fs = std::filesystem;
using namespace util;

TEST(Json, RefusesARepeatedMemberOnlyWhereItIsReadAndChecksKinds) {
  EXPECT_TRUE(json::parse(R"({"a":1,"b":{"a":2}})"));
  // A repeat deep inside a member that is never read leaves the record readable.
  auto deep = json::parse(R"({"a":1,"b":{"c":2,"c":{"d":[1,{"e":1,"e":2}]}}})");
  ASSERT_TRUE(deep) << deep.error();
  EXPECT_EQ(*json::req_i64(*deep, "a"), 1);
  // Reading the repeated member, at any depth and whatever its kind, refuses it.
  for (const char* text : {R"({"c":1,"c":2})", R"({"c":"x","c":{"y":1}})", R"({"c":[1],"c":[2]})",
                           R"({"c":1,"c":2,"c":3})"}) {
    auto doc = json::parse(text);
    ASSERT_TRUE(doc) << text;
    for (auto r : {json::req_object(*doc, "c").map([](auto) { return 0; }),
                   json::req_string(*doc, "c").map([](auto) { return 0; }),
                   json::opt_i64(*doc, "c").map([](auto) { return 0; })}) {
      ASSERT_FALSE(r) << text;
      EXPECT_EQ(r.error(), "duplicate field `c`") << text;
    }
  }
  auto inner = json::parse(R"({"b":{"c":2,"c":3}})");
  ASSERT_TRUE(inner);
  EXPECT_FALSE(json::req_i64(**json::req_object(*inner, "b"), "c"));
  EXPECT_FALSE(json::parse("not json"));
  EXPECT_FALSE(json::parse(R"({"a":1} trailing)"));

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

TEST(Json, FieldsFillTheRecordOrGiveTheFirstErrorAndLeaveLaterMembersAlone) {
  struct Record {
    std::string name;
    std::optional<int32_t> count;
    bool on = false;
  };
  struct Case {
    const char* text;
    const char* error;  // empty: the record reads
  };
  for (const Case& c : {
           Case{R"({"name":"x","count":3,"on":true})", ""},
           Case{R"({"name":"x","on":true})", ""},
           Case{R"({"count":3,"on":"yes"})", "missing field `name`"},
           Case{R"({"name":"x","count":"3","on":1})",
                "invalid type: string, expected i64 for `count`"},
           Case{R"({"name":"x","on":1,"on":2})", "duplicate field `on`"},
       }) {
    auto doc = json::parse(c.text);
    ASSERT_TRUE(doc) << c.text;
    Record r{"before", 7, false};
    json::Fields fields;
    fields.read(r.name, json::req_string(*doc, "name"));
    fields.read(r.count, json::opt_i32(*doc, "count"));
    fields.read(r.on, json::req_bool(*doc, "on"));
    auto read = fields.result(r);
    EXPECT_EQ(fields.ok(), read.has_value()) << c.text;
    if (*c.error == '\0') {
      ASSERT_TRUE(read) << c.text << ": " << read.error();
      EXPECT_EQ(read->name, "x");
      EXPECT_TRUE(read->on);
      continue;
    }
    ASSERT_FALSE(read) << c.text;
    EXPECT_EQ(read.error(), c.error);
    EXPECT_EQ(fields.error(), c.error);
  }

  // Past the first failure nothing is written, even by reads that succeed.
  auto doc = *json::parse(R"({"count":"bad","name":"late"})");
  Record r{"before", 7, false};
  json::Fields fields;
  fields.read(r.count, json::opt_i32(doc, "count")).read(r.name, json::req_string(doc, "name"));
  EXPECT_FALSE(fields.ok());
  EXPECT_EQ(r.name, "before");
  EXPECT_EQ(r.count, 7);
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

TEST(AtomicFile, WritesWholeWithModeAndACrashBeforeRenameKeepsTheOldFile) {
  test_support::TempFolder folder;
  const fs::path& dir = folder.path();
  auto path = dir / "f.json";
  ASSERT_TRUE(
      write_file_atomically(path, "old", {.mode = fs::perms::owner_read | fs::perms::owner_write}));
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_TRUE(write_file_atomically(path, "new", {.stop_before_rename = true}));
  EXPECT_EQ(*read_file(path), "old");
}

int g_synced_fd = -1;

// A failing flush must still close the file and leave nothing behind.
TEST(AtomicFile, AFailingFlushStillClosesTheFile) {
  test_support::TempFolder folder;
  const fs::path& dir = folder.path();
  util::AtomicWriteOptions options;
  options.sync = [](int fd) {
    g_synced_fd = fd;
    errno = EIO;
    return -1;
  };
  auto written = write_file_atomically(dir / "f.json", "new", options);
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error(), std::strerror(EIO));
  ASSERT_GE(g_synced_fd, 0);
  errno = 0;
  EXPECT_EQ(::fcntl(g_synced_fd, F_GETFD), -1);
  EXPECT_EQ(errno, EBADF);
  EXPECT_TRUE(fs::is_empty(dir));
}

TEST(Identifiers, UuidAndSha256Forms) {
  auto id = uuid_v4();
  ASSERT_EQ(id.size(), 36u);
  for (size_t at : {8, 13, 18, 23}) EXPECT_EQ(id[at], '-') << at;
  EXPECT_EQ(id.find_first_not_of("0123456789abcdef-"), std::string::npos) << id;
  EXPECT_EQ(id[14], '4');
  EXPECT_NE(std::string("89ab").find(id[19]), std::string::npos);
  EXPECT_EQ(id, text::to_lower_ascii(id));
  EXPECT_NE(uuid_v4(), id);
  EXPECT_EQ(sha256_hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(sha256_base64("abc"), "ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0=");
  // RFC 4231, test case 2.
  EXPECT_EQ(hmac_sha256_hex("Jefe", "what do ya want for nothing?"),
            "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
  const unsigned char edges[] = {0x00, 0x09, 0x0a, 0x7f, 0xa5, 0xff};
  EXPECT_EQ(hex_of(edges, sizeof edges), "00090a7fa5ff");
  auto r = random_hex(32);
  EXPECT_EQ(r.size(), 64u);
  EXPECT_NE(random_hex(32), r);
  EXPECT_TRUE(same_secret(r, r));
  EXPECT_FALSE(same_secret(r, r.substr(1)));
  EXPECT_FALSE(same_secret(r, std::string(64, '0')));
}

// Once the window toolkit sets the process locale, printf would write "16,0" in a decimal-comma
// locale; the client's numbers stay the same everywhere.
TEST(Text, FixedDecimalsIgnoreTheProcessLocale) {
  test_support::TempFolder folder;
  const fs::path& dir = folder.path();
  std::string make =
      "localedef -i de_DE -f UTF-8 '" + (dir / "de_DE.UTF-8").string() + "' >/dev/null 2>&1";
  if (std::system(make.c_str()) != 0) {
    GTEST_SKIP() << "cannot build a de_DE locale here";
  }
  ::setenv("LOCPATH", dir.c_str(), 1);
  const char* applied = std::setlocale(LC_ALL, "de_DE.UTF-8");
  if (applied == nullptr) {
    ::unsetenv("LOCPATH");
    GTEST_SKIP() << "de_DE locale not usable";
  }
  char printed[32];
  std::snprintf(printed, sizeof printed, "%.1f", 16.0);
  EXPECT_STREQ(printed, "16,0");  // the locale is in force
  struct Case {
    double value;
    int decimals;
    const char* text;
  };
  for (auto c : {Case{16.0, 1, "16.0"}, Case{1.5, 2, "1.50"}, Case{1023.999, 2, "1024.00"},
                 Case{15.5, 0, "16"}, Case{0.0, 2, "0.00"}, Case{1234567.891, 1, "1234567.9"}})
    EXPECT_EQ(text::fixed(c.value, c.decimals), c.text) << c.value;
  std::setlocale(LC_ALL, "C");
  ::unsetenv("LOCPATH");
}

// Rounded on the value the double really holds, halves to even: 0.05 is a little above a half
// at one decimal, 1.005 a little below at two, 0.125 and 2.5 are exact halves.
TEST(Text, FixedRoundsTheExactValue) {
  struct Case {
    double value;
    int decimals;
    const char* text;
  };
  for (auto c : {Case{0.05, 1, "0.1"}, Case{1.005, 2, "1.00"}, Case{0.125, 2, "0.12"},
                 Case{2.5, 0, "2"}, Case{3.5, 0, "4"}, Case{2.675, 2, "2.67"},
                 Case{-1.25, 1, "-1.2"}, Case{-0.001, 2, "-0.00"}, Case{465.63, 1, "465.6"},
                 Case{123.456, 6, "123.456000"}, Case{1e15 + 0.5, 0, "1000000000000000"}})
    EXPECT_EQ(text::fixed(c.value, c.decimals), c.text) << c.value << " " << c.decimals;
}

TEST(Text, WholeNumberTakesOnlyAWholeTextInRange) {
  EXPECT_EQ(text::whole_number<unsigned>("8883"), 8883u);
  EXPECT_EQ(text::whole_number<uint64_t>("18446744073709551615"), UINT64_MAX);
  EXPECT_EQ(text::whole_number<int>("-7"), -7);
  for (const char* bad : {"", " 1", "1 ", "12a", "0x10", "+1", "-1", "4294967296"})
    EXPECT_EQ(text::whole_number<unsigned>(bad), std::nullopt) << '"' << bad << '"';
}
