// The macOS probe against recorded `sysctl` output and one-off answers.
#include <gtest/gtest.h>

#include "inventory/mac_tools/probe.hpp"
#include "inventory/mac_tools/tool_collector.hpp"
#include "support/fake_tools.hpp"

namespace inventory::mac_tools {
namespace {

using inventory_test::FakeTools;

TEST(MacProbe, RecordedMachines) {
  struct Case {
    const char* variant;
    std::vector<std::string> brands;
    uint64_t memory;
    std::optional<std::string> name;
    std::optional<std::string> version;
  } cases[] = {
      {"macbook", std::vector<std::string>(8, "Apple M2"), 17179869184ULL, "Darwin", "14.5"},
      {"intel", std::vector<std::string>(8, "Intel(R) Core(TM) i7-8569U CPU @ 2.80GHz"),
       17179869184ULL, "Darwin", "14.5"},
      // Every tool fails: no processors, no memory, the default name and no version.
      {"broken", {}, 0, "Darwin", std::nullopt},
  };
  for (const auto& c : cases) {
    FakeTools tools(c.variant);
    MacProbe probe;
    EXPECT_EQ(probe.cpu_brands(), c.brands) << c.variant;
    EXPECT_EQ(probe.total_memory_bytes(), c.memory) << c.variant;
    EXPECT_EQ(probe.os_name(), c.name) << c.variant;
    EXPECT_EQ(probe.os_version(), c.version) << c.variant;
    EXPECT_TRUE(probe.volumes().empty()) << c.variant;
  }
}

TEST(MacProbe, OddAnswersOfSysctl) {
  // One sysctl answering every name with the same text.
  struct Case {
    const char* what;
    std::string output;
    int status;
    size_t processors;
    uint64_t memory;
    std::optional<std::string> version;
  } cases[] = {
      {"blank output", "  \n", 0, 0, 0, std::nullopt},
      {"not a number", "lots\n", 0, 1, 0, "lots"},
      {"number with junk", "16GB\n", 0, 1, 0, "16GB"},
      {"negative", "-1\n", 0, 1, 0, "-1"},
      {"trimmed number", " 4\r\n", 0, 4, 4, "4"},
      {"failing with output", "8\n", 1, 0, 0, std::nullopt},
  };
  for (const auto& c : cases) {
    FakeTools tools;
    tools.answer("sysctl", c.output, c.status);
    MacProbe probe;
    EXPECT_EQ(probe.cpu_brands().size(), c.processors) << c.what;
    EXPECT_EQ(probe.total_memory_bytes(), c.memory) << c.what;
    EXPECT_EQ(probe.os_version(), c.version) << c.what;
  }
}

TEST(MacProbe, VolumesComeFromTheListerGiven) {
  FakeTools tools;
  Volume v{"/dev/disk3s1s1", "/", "apfs", 494384795648ULL, 301822738432ULL};
  MacProbe probe(CommandRunner::direct(), [v] { return std::vector<Volume>{v}; });
  auto got = probe.volumes();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].name, "/dev/disk3s1s1");
  EXPECT_EQ(got[0].file_system, "apfs");
  EXPECT_EQ(got[0].total_bytes, 494384795648ULL);
}

TEST(MacProbe, FeedsTheCollection) {
  FakeTools tools;
  MacProbe probe;
  auto info = collect_from(probe, false);
  EXPECT_EQ(info.cpu_model, "Apple M2");
  EXPECT_EQ(info.cpu_cores, 8);
  EXPECT_EQ(info.memory_total_gb, 16.0);
  EXPECT_EQ(info.os, "Darwin 14.5");  // the product version, not the kernel's
  EXPECT_EQ(memory_module(probe).part_number, "Apple M2");
}

}  // namespace
}  // namespace inventory::mac_tools
