// The software list: a fake applications folder, the recorded system report, the cache file.
#include "inventory/software_info.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <regex>
#include <thread>

#include <gtest/gtest.h>

#include "inventory/collector.hpp"
#include "inventory/mac_tools/tool_collector.hpp"
#include "inventory/platform_choice.hpp"
#include "support/fake_tools.hpp"

namespace inventory {
namespace {

using inventory_test::FakeTools;
using inventory_test::write_text;
using test_support::ScopedEnv;
using test_support::TempFolder;

const std::string UNKNOWN_ZH = "未知";

std::string plist(const std::optional<std::string>& version) {
  std::string body =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
      "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
      "<plist version=\"1.0\">\n<dict>\n"
      "\t<key>CFBundleIdentifier</key>\n\t<string>com.example.app</string>\n";
  if (version)
    body += "\t<key>CFBundleShortVersionString</key>\n\t<string>" + *version + "</string>\n";
  return body + "</dict>\n</plist>\n";
}

// /Applications as a test makes it.
struct Applications {
  TempFolder dir;
  Applications() {
    auto app = [&](const std::string& name, const std::optional<std::string>& version) {
      write_text(dir.path() / name / "Contents" / "Info.plist", plist(version));
    };
    app("Safari.app", "17.3");  // also in the system report, with another version
    app("Numbers.app", "13.2");
    app("NoKey.app", std::nullopt);
    app("EmptyKey.app", "");
    app("Twice.app.app", "1.0");
    std::filesystem::create_directories(dir.path() / "NoPlist.app" / "Contents");
    app("Lower.APP", "9");
    app("Bad\xFF.app", "9");
    write_text(dir.path() / "notes.txt", "not an application\n");
  }
  std::string at(const std::string& name) const { return (dir.path() / name).string(); }
};

SoftwareInfo entry(std::string name, std::string version, std::optional<std::string> location) {
  return SoftwareInfo{std::move(name), std::move(version), std::nullopt, std::nullopt,
                      std::move(location)};
}

// The macOS collector's software list with `applications` as the applications folder.
tl::expected<SoftwareList, std::string> mac_software(const std::filesystem::path& applications) {
  mac_tools::ToolCollector collector(std::make_unique<FixedProbe>(), applications);
  return collect_software_list_blocking(collector);
}

std::vector<SoftwareInfo> sorted(std::vector<SoftwareInfo> v) {
  std::sort(v.begin(), v.end(),
            [](const SoftwareInfo& a, const SoftwareInfo& b) { return a.name < b.name; });
  return v;
}

TEST(SoftwareCollect, FolderFirstThenTheSystemReport) {
  FakeTools tools;
  Applications apps;
  auto list = mac_software(apps.dir.path());
  ASSERT_TRUE(list) << list.error();
  EXPECT_EQ(list->os_type, "macos");
  EXPECT_EQ(list->total_count, list->software.size());
  EXPECT_TRUE(std::regex_match(
      list->collected_at, std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d+)?[+-]\d\d:\d\d)")))
      << list->collected_at;

  const size_t folder = 6;
  ASSERT_EQ(list->software.size(), folder + 4);
  std::vector<SoftwareInfo> from_folder(list->software.begin(), list->software.begin() + folder);
  EXPECT_EQ(sorted(from_folder), sorted({entry("Safari", "17.3", apps.at("Safari.app")),
                                         entry("Numbers", "13.2", apps.at("Numbers.app")),
                                         entry("NoKey", UNKNOWN_ZH, apps.at("NoKey.app")),
                                         entry("EmptyKey", "", apps.at("EmptyKey.app")),
                                         entry("Twice", "1.0", apps.at("Twice.app.app")),
                                         entry("NoPlist", UNKNOWN_ZH, apps.at("NoPlist.app"))}));
  // The report's Safari is dropped as a duplicate; its nameless entries become one "Unknown".
  std::vector<SoftwareInfo> from_report(list->software.begin() + folder, list->software.end());
  EXPECT_EQ(from_report,
            (std::vector<SoftwareInfo>{
                entry("Xcode", "15.1", "/Users/mei/Applications/Xcode.app"),
                entry("System Information", "11.0",
                      "/System/Applications/Utilities/System Information.app"),
                entry("Unknown", "2.3", "/Library/Application Support/Vendor/Helper.app"),
                entry("Legacy Tool", "Unknown", std::nullopt)}));
}

TEST(SoftwareCollect, SystemReportProblemsSkipOnlyThatStep) {
  struct Case {
    const char* what;
    std::optional<std::string> report;  // none: system_profiler fails
  } cases[] = {
      {"fails", std::nullopt},
      {"not JSON", "SPApplicationsDataType: nothing\n"},
      {"key missing", "{\"SPOtherDataType\": []}"},
      {"key not an array", "{\"SPApplicationsDataType\": {}}"},
  };
  for (const auto& c : cases) {
    FakeTools tools;
    if (c.report)
      tools.answer("system_profiler", *c.report);
    else
      tools.fail("system_profiler");
    Applications apps;
    auto list = mac_software(apps.dir.path());
    ASSERT_TRUE(list) << c.what;
    EXPECT_EQ(list->software.size(), 6u) << c.what;
  }
}

TEST(SoftwareCollect, MissingFolderStillGivesTheReport) {
  FakeTools tools;
  auto list = mac_software("/nonexistent/korvane/Applications");
  ASSERT_TRUE(list);
  EXPECT_EQ(list->software.size(), 5u);
  EXPECT_EQ(list->software.front().name, "Safari");
  EXPECT_EQ(list->software.front().version, "17.2.1");
}

// The tool collector for "macos" on any system; this system's own (Linux here) for anything
// else, so a platform without collectors of its own never leaves the inventory empty.
TEST(CollectorFactory, ToolCollectorOnlyForMacos) {
  struct Case {
    const char* platform;
    const char* collects_for;
  } cases[] = {{"macos", "macos"}, {"linux", "linux"}, {"windows", "linux"}, {"", "linux"}};
  for (const auto& c : cases)
    EXPECT_EQ(make_collector(c.platform)->platform(), c.collects_for) << c.platform;
  EXPECT_EQ(make_native_collector()->platform(), "linux");
}

TEST(SoftwareCollect, TheSettingPicksTheMacosCollectorsAndTheirOsType) {
  FakeTools tools;
  ScopedEnv platform("KORVANE_INVENTORY_PLATFORM", "macos");
  auto collector = make_collector(inventory_platform());
  auto list = runtime::block_on(collect_software_list(*collector));
  ASSERT_TRUE(list);
  EXPECT_EQ(list->os_type, "macos");
  EXPECT_EQ(list->software.front().name, "Safari");  // from the recorded system report
}

TEST(PlistVersion, ReadsTheShortVersionString) {
  FakeTools tools;
  TempFolder dir;
  struct Case {
    const char* what;
    std::optional<std::string> contents;  // none: no file
    std::optional<std::string> want;
  } cases[] = {
      {"version", plist("  5.0.1 "), "5.0.1"},
      {"empty version", plist(""), ""},
      {"key missing", plist(std::nullopt), std::nullopt},
      {"no file", std::nullopt, std::nullopt},
  };
  int n = 0;
  for (const auto& c : cases) {
    auto path = dir.path() / ("App" + std::to_string(n++) + ".app") / "Contents" / "Info.plist";
    if (c.contents) write_text(path, *c.contents);
    EXPECT_EQ(mac_tools::extract_version_from_plist(path), c.want) << c.what;
  }
}

struct CacheFolder {
  TempFolder dir;
  ScopedEnv xdg{"XDG_CONFIG_HOME", dir.path().string()};
  std::filesystem::path file() const {
    return dir.path() / "korvane_client" / "software_list.json";
  }
};

SoftwareList sample() {
  SoftwareList l;
  l.collected_at = "2026-12-15T12:00:01.250000+08:00";
  l.os_type = "macos";
  l.software = {entry("Safari", "17.3", "/Applications/Safari.app"),
                entry("資訊", "1.0", std::nullopt)};
  l.software[1].publisher = "Korvane";
  l.total_count = 2;
  return l;
}

TEST(SoftwareCache, SavesPrettyJsonAndReadsItBack) {
  CacheFolder cache;
  EXPECT_EQ(get_software_cache_path(), cache.file());
  EXPECT_TRUE(std::filesystem::is_directory(cache.file().parent_path()));

  ASSERT_TRUE(save_software_cache_blocking(sample()));
  EXPECT_EQ(inventory_test::read_text(cache.file()),
            "{\n"
            "  \"collected_at\": \"2026-12-15T12:00:01.250000+08:00\",\n"
            "  \"os_type\": \"macos\",\n"
            "  \"software\": [\n"
            "    {\n"
            "      \"name\": \"Safari\",\n"
            "      \"version\": \"17.3\",\n"
            "      \"install_location\": \"/Applications/Safari.app\"\n"
            "    },\n"
            "    {\n"
            "      \"name\": \"資訊\",\n"
            "      \"version\": \"1.0\",\n"
            "      \"publisher\": \"Korvane\"\n"
            "    }\n"
            "  ],\n"
            "  \"total_count\": 2\n"
            "}");
  auto loaded = load_software_cache_blocking();
  ASSERT_TRUE(loaded) << loaded.error();
  EXPECT_EQ(*loaded, sample());

  // The awaitable forms do the same on the blocking pool.
  auto list = sample();
  list.software.pop_back();
  list.total_count = 1;
  ASSERT_TRUE(runtime::block_on(save_software_cache(list)));
  auto again = runtime::block_on(load_software_cache());
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, list);
  // Nothing is left beside the cache file.
  size_t files = 0;
  for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(cache.file().parent_path()))
    ++files;
  EXPECT_EQ(files, 1u);
}

// What runs on this computer is the user's to know: the list and its folder are owner-only, a
// folder an earlier version made with the default rights too.
TEST(SoftwareCache, OwnerOnlyFileAndFolder) {
  for (bool made_before : {false, true}) {
    SCOPED_TRACE(made_before ? "folder made before with 0755" : "new folder");
    CacheFolder cache;
    if (made_before) {
      std::filesystem::create_directories(cache.file().parent_path());
      ::chmod(cache.file().parent_path().c_str(), 0755);
      write_text(cache.file(), "{}");
      ::chmod(cache.file().c_str(), 0644);
    }
    ASSERT_TRUE(save_software_cache_blocking(sample()));
    struct stat st {};
    ASSERT_EQ(::stat(cache.file().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(cache.file().parent_path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
  }
}

TEST(SoftwareCache, LoadErrors) {
  const std::string parse_failed = "解析 JSON 失敗: ";
  const std::string read_failed = "讀取文件失敗: ";
  struct Case {
    const char* what;
    std::optional<std::string> contents;  // none: no file
    std::string error_prefix;
    std::string error;  // exact when not empty
  } cases[] = {
      {"no cache yet", std::nullopt, "", "緩存文件不存在"},
      {"empty object", "{}", "", parse_failed + "missing field `collected_at`"},
      {"entry without version",
       R"({"collected_at":"x","os_type":"macos","software":[{"name":"A"}],"total_count":1})", "",
       parse_failed + "missing field `version`"},
      {"negative count", R"({"collected_at":"x","os_type":"macos","software":[],"total_count":-1})",
       parse_failed, ""},
      {"torn file", "{\n  \"collected_at\": \"2026-", parse_failed, ""},
      {"not UTF-8", "{\"collected_at\": \"\xFF\"}", read_failed, ""},
  };
  for (const auto& c : cases) {
    CacheFolder cache;
    if (c.contents) write_text(cache.file(), *c.contents);
    auto got = load_software_cache_blocking();
    ASSERT_FALSE(got) << c.what;
    if (!c.error.empty())
      EXPECT_EQ(got.error(), c.error) << c.what;
    else
      EXPECT_EQ(got.error().rfind(c.error_prefix, 0), 0u) << c.what << ": " << got.error();
    auto async = runtime::block_on(load_software_cache());
    ASSERT_FALSE(async);
    EXPECT_EQ(async.error(), got.error());
  }
}

TEST(SoftwareCache, NullOptionalValuesReadAsAbsent) {
  CacheFolder cache;
  write_text(cache.file(),
             R"({"collected_at":"t","os_type":"macos","software":[{"name":"A","version":"1",)"
             R"("publisher":null,"install_date":null}],"total_count":1})");
  auto got = load_software_cache_blocking();
  ASSERT_TRUE(got) << got.error();
  EXPECT_EQ(got->software.at(0), entry("A", "1", std::nullopt));
}

TEST(SoftwareCache, ReadersNeverSeeAHalfWrittenFile) {
  CacheFolder cache;
  auto small = sample();
  auto big = sample();
  for (int i = 0; i < 2000; ++i)
    big.software.push_back(entry("App " + std::to_string(i), "1", "/x"));
  big.total_count = big.software.size();
  ASSERT_TRUE(save_software_cache_blocking(small));

  std::atomic<bool> stop{false};
  std::thread writer([&] {
    for (int i = 0; i < 60; ++i) ASSERT_TRUE(save_software_cache_blocking(i % 2 ? small : big));
    stop = true;
  });
  int reads = 0;
  while (!stop || reads == 0) {
    auto got = load_software_cache_blocking();
    ASSERT_TRUE(got) << got.error();
    EXPECT_TRUE(*got == small || *got == big);
    ++reads;
  }
  writer.join();
}

TEST(SoftwareCache, UnwritableFolderGivesTheWriteError) {
  CacheFolder cache;
  // A plain file where the cache folder should be: the folder cannot be made, the write fails.
  write_text(cache.dir.path() / "korvane_client", "in the way");
  auto saved = save_software_cache_blocking(sample());
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error().rfind("寫入文件失敗: ", 0), 0u) << saved.error();
}

}  // namespace
}  // namespace inventory
