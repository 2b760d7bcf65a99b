// The installed software over a collector and the real cache file (in a temporary folder), and
// the collection that also refreshes the cache.
#include "services/software.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "support/scoped_env.hpp"
#include "support/temp_folder.hpp"

namespace {

using services::Software;

inventory::SoftwareList one_app() {
  inventory::SoftwareList l;
  l.collected_at = "2026-01-02T10:20:30+08:00";
  l.os_type = "macos";
  l.software = {{"Safari", "17.5", std::nullopt, std::nullopt, "/Applications/Safari.app"}};
  l.total_count = 1;
  return l;
}

// A computer with one application and nothing else to tell.
class OneAppCollector : public inventory::Collector {
 public:
  std::string platform() const override { return "macos"; }
  inventory::SystemInfo collect(bool) const override { return {}; }
  std::vector<inventory::MemoryModuleInfo> memory_modules() const override { return {}; }
  inventory::DeviceIds identity() const override { return {"Unknown", "Unknown"}; }
  std::vector<inventory::DiskInfo> disks() const override { return {}; }
  std::vector<inventory::SoftwareInfo> installed_software() const override {
    return one_app().software;
  }
};

TEST(CollectAndSave, ReturnsWhatWasCollectedWhetherOrNotTheCacheWasWritten) {
  struct Case {
    const char* name;
    Software::Result collected;
    tl::expected<void, std::string> save_outcome;
    Software::Result expected;
    std::vector<inventory::SoftwareList> saved;
  };
  const Case cases[] = {
      {"saved", one_app(), {}, one_app(), {one_app()}},
      {"cache not written",
       one_app(),
       tl::unexpected(std::string("disk full")),
       one_app(),
       {one_app()}},
      {"collection failed",
       tl::unexpected(std::string("不支援的平台")),
       {},
       tl::unexpected(std::string("不支援的平台")),
       {}},
  };
  for (const auto& c : cases) {
    std::vector<inventory::SoftwareList> saved;
    Software software;
    software.collect = [&c] { return c.collected; };
    software.save = [&](const inventory::SoftwareList& list) {
      saved.push_back(list);
      return c.save_outcome;
    };
    EXPECT_EQ(services::collect_and_save(software), c.expected) << c.name;
    EXPECT_EQ(saved, c.saved) << c.name;
  }
}

TEST(SoftwareOf, CollectsOverTheCollectorAndKeepsTheListInTheCacheFile) {
  test_support::TempFolder home;
  // The per-user configuration folder of either system, inside the temporary folder.
  test_support::ScopedEnv xdg("XDG_CONFIG_HOME", home.path().string());
  test_support::ScopedEnv user_home("HOME", home.path().string());
  OneAppCollector collector;
  Software software = services::software_of(collector);

  EXPECT_FALSE(software.load());  // nothing saved yet
  auto collected = services::collect_and_save(software);
  ASSERT_TRUE(collected) << collected.error();
  EXPECT_EQ(collected->os_type, "macos");
  EXPECT_EQ(collected->software, one_app().software);
  EXPECT_EQ(collected->total_count, 1u);
  auto loaded = software.load();
  ASSERT_TRUE(loaded) << loaded.error();
  EXPECT_EQ(*loaded, *collected);
}

}  // namespace
