/*
 * Tests the steps between a version offer and a package on disk: the size text, the checksum
 * comparison, the private temporary folder, the package's file name and the download that joins
 * them. Tests that reach the folder first point TMPDIR into a fresh TempFolder, because the
 * updater derives its korvane-update path from it. The download tests build their VersionInfo with
 * offer() and run the coroutine to its end with block_on. Their results come from checks made
 * before any transfer, so no server is needed.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "runtime/runtime.hpp"
#include "support/linux/devservice.hpp"
#include "support/posix/updater_files.hpp"
#include "updater/download.hpp"
#include "util/sha256.hpp"

using namespace updater;
using namespace updater_test;
using test_support::ScopedEnv;
using test_support::TempFolder;

namespace {

TEST(FormatFileSize, Table) {
  struct Case {
    uint64_t bytes;
    const char* text;
  };
  // The unit is chosen from the byte count before rounding: 1048575 is still below 1048576, so it
  // stays in KB, and 1023.999 rounds to "1024.00 KB" rather than moving up to "1.00 MB".
  for (auto c : {Case{0, "0 bytes"}, Case{1023, "1023 bytes"}, Case{1024, "1.00 KB"},
                 Case{1536, "1.50 KB"}, Case{1048575, "1024.00 KB"}, Case{1048576, "1.00 MB"},
                 Case{5242880, "5.00 MB"}, Case{1073741823, "1024.00 MB"},
                 Case{1073741824, "1.00 GB"}, Case{5368709120ULL, "5.00 GB"}}) {
    EXPECT_EQ(format_file_size(c.bytes), c.text) << c.bytes;
  }
}

TEST(VerifyFileChecksum, ComparesExactLowerCaseHex) {
  TempFolder dir;
  write_file(dir / "pkg", "package bytes");
  std::string sum = util::sha256_hex("package bytes");
  std::string upper = sum;
  for (auto& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  EXPECT_EQ(verify_file_checksum(dir / "pkg", sum), true);
  // The sum is compared as text, with no case folding or trimming, and 63 of its 64 digits are not
  // enough.
  EXPECT_EQ(verify_file_checksum(dir / "pkg", upper), false);
  EXPECT_EQ(verify_file_checksum(dir / "pkg", " " + sum), false);
  EXPECT_EQ(verify_file_checksum(dir / "pkg", sum.substr(0, 63)), false);
  auto missing = verify_file_checksum(dir / "nothing", sum);
  // This asks whether there is a result at all: an unreadable file is an Io error, while a
  // mismatch is a successful call that yields false.
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind, UpdateError::Kind::Io);
}

TEST(UpdateTempDir, CreatedWithParentsUnderTheTemporaryFolder) {
  TempFolder dir;
  // Neither "a" nor "b" exists yet, so the call has to create the whole chain.
  ScopedEnv tmp("TMPDIR", (dir / "a" / "b").string());
  auto got = get_update_temp_dir();
  ASSERT_TRUE(got);
  EXPECT_EQ(*got, dir / "a" / "b" / "korvane-update");
  EXPECT_TRUE(fs::is_directory(*got));
  // The mask leaves out the set-id and sticky bits; the rest must be exactly 0700.
  EXPECT_EQ(fs::status(*got).permissions() & fs::perms::all, fs::perms::owner_all);
  EXPECT_EQ(get_update_temp_dir(), got);  // our own private folder is used as it is
}

// A folder someone else prepared would let them swap the package after its verification.
TEST(UpdateTempDir, RefusedUnlessOurOwnAndClosedToOthers) {
  struct Case {
    std::string name;
    // Receives the very path the updater will choose, and runs before it is asked for the folder.
    std::function<void(const fs::path&)> prepare;
  };
  std::vector<Case> cases{
      {"OpenToEveryone",
       [](const fs::path& d) {
         fs::create_directory(d);
         // Set separately because the umask would take bits away from the mode given at creation.
         fs::permissions(d, fs::perms::all);
       }},
      {"GroupWritable",
       [](const fs::path& d) {
         fs::create_directory(d);
         fs::permissions(d, fs::perms::owner_all | fs::perms::group_all);
       }},
      {"SymbolicLink",
       [](const fs::path& d) {
         fs::create_directory(d.parent_path() / "elsewhere");
         fs::create_directory_symlink(d.parent_path() / "elsewhere", d);
       }},
      {"File", [](const fs::path& d) { write_file(d, ""); }},
  };
  // Only root can give a folder away, so this case is added only then. Its mode stays 0700, which
  // leaves the owner as the sole reason for refusal.
  if (::geteuid() == 0) {
    cases.push_back({"OwnedByAnotherUser", [](const fs::path& d) {
                       fs::create_directory(d);
                       fs::permissions(d, fs::perms::owner_all);
                       ASSERT_EQ(::chown(d.c_str(), 65534, 65534), 0);
                     }});
  }
  for (const auto& c : cases) {
    TempFolder dir;
    ScopedEnv tmp("TMPDIR", dir.path().string());
    c.prepare(dir / "korvane-update");
    auto got = get_update_temp_dir();
    ASSERT_FALSE(got) << c.name;
    EXPECT_EQ(got.error().kind, UpdateError::Kind::Io) << c.name;
  }
}

// Characters outside the plain set become "_" byte by byte: the two characters of "版本" take three
// UTF-8 bytes each and give six. A version of 64 characters is kept whole; the 306 of long_version
// become 47 characters, "-" and 16 hash digits, 64 again.
TEST(PackageName, KeepsAPlainVersionAsSentAndBoundsAnyOther) {
  auto name = [](std::string version) {
    VersionInfo info;
    info.latest_version = std::move(version);
    return package_file_name(info);
  };
  struct Case {
    std::string version;
    std::string file;
  };
  const std::string long_version = "0.8.0-" + std::string(300, 'a');
  const std::vector<Case> cases{
      {"v0.8.0", "korvane-client-v0.8.0.tar.gz"},
      {"1.2.3-rc.1+build_7", "korvane-client-1.2.3-rc.1+build_7.tar.gz"},
      {"../../etc/x", "korvane-client-.._.._etc_x.tar.gz"},
      {"1.0 $(rm -rf ~)", "korvane-client-1.0___rm_-rf___.tar.gz"},
      {"版本", "korvane-client-______.tar.gz"},
      {std::string(64, '9'), "korvane-client-" + std::string(64, '9') + ".tar.gz"},
      {long_version, "korvane-client-" + long_version.substr(0, 47) + "-" +
                         util::sha256_hex(long_version).substr(0, 16) + ".tar.gz"},
  };
  for (const auto& c : cases) EXPECT_EQ(name(c.version), c.file) << c.version;
  // Versions that share their first characters still get names of their own.
  EXPECT_NE(name(long_version), name(long_version + "b"));
  // Once shortened, both start with the same 47 nines, so only the hash digits tell them apart.
  EXPECT_NE(name(std::string(65, '9')), name(std::string(66, '9')));
}

// Fills in the macOS entries alone; a sum of nullopt stands for a service that published no
// checksum.
VersionInfo offer(const std::string& url, std::optional<std::string> sum) {
  VersionInfo info;
  info.service_url = test_support::closed_loopback_url();  // a loopback service named it
  info.latest_version = "0.8.0";
  info.minimum_version = "0.7.0";
  info.download_url.macos = url;
  info.sha256.macos = std::move(sum);
  return info;
}

TEST(DownloadUpdate, NoPackageForThisPlatformTouchesNothing) {
  TempFolder dir;
  ScopedEnv tmp("TMPDIR", dir.path().string());
  auto info = offer(test_support::closed_loopback_url() + "/p.tar.gz", "00");
  // Another platform still has a package, so the refusal must come from looking up "macos" and not
  // from an empty offer.
  info.download_url.windows = info.download_url.macos;
  info.download_url.macos.reset();
  ProgressChannel ch(PROGRESS_CAPACITY);
  auto r = runtime::block_on(download_update(info, ch, "macos"));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().display(), "不支援的作業系統平台");
  EXPECT_FALSE(fs::exists(dir / "korvane-update"));
  // The channel is closed on this early failure too, so a reader of the progress sees the end.
  EXPECT_TRUE(ch.is_closed());
}

TEST(DownloadUpdate, PackageWithoutChecksumIsRefused) {
  TempFolder dir;
  ScopedEnv tmp("TMPDIR", dir.path().string());
  auto r = runtime::block_on(
      download_update(offer(test_support::closed_loopback_url() + "/p.tar.gz", std::nullopt),
                      std::nullopt, "macos"));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, UpdateError::Kind::MissingChecksum);
  // The refusal comes before the temporary folder is made.
  EXPECT_FALSE(fs::exists(dir / "korvane-update"));
}

TEST(DownloadUpdate, CompleteMatchingPackageIsReusedWithoutARequest) {
  TempFolder dir;
  ScopedEnv tmp("TMPDIR", dir.path().string());
  // The name must be the one package_file_name gives for 0.8.0, and the content must match the
  // offered sum; otherwise the file would not count as the finished package.
  write_file(dir / "korvane-update" / "korvane-client-0.8.0.tar.gz", "complete package");
  // Nothing listens at this address: any request would fail the download.
  auto info = offer(test_support::closed_loopback_url() + "/p.tar.gz",
                    util::sha256_hex("complete package"));
  ProgressChannel ch(PROGRESS_CAPACITY);
  auto r = runtime::block_on(download_update(info, ch, "macos"));
  ASSERT_TRUE(r) << r.error().display();
  EXPECT_EQ(*r, dir / "korvane-update" / "korvane-client-0.8.0.tar.gz");
  // Reuse reports no progress, yet still closes the channel.
  EXPECT_EQ(ch.size(), 0u);
  EXPECT_TRUE(ch.is_closed());
}

}  // namespace
