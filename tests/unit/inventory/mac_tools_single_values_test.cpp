// The single-value collectors against recorded and one-off tool outputs.
#include <gtest/gtest.h>

#include "inventory/hostname.hpp"
#include "inventory/mac_tools/tool_collector.hpp"
#include "support/fake_tools.hpp"

namespace inventory::mac_tools {
namespace {

using inventory_test::FakeTools;

const std::string IOREG_LINES =
    "+-o J413AP  <class IOPlatformExpertDevice, id 0x100000110, registered>\n"
    "    {\n"
    "      \"IOPlatformSerialNumber\" = \"SERIAL-1\"\n"
    "      \"IOPlatformUUID\" = \"UUID-1\"\n"
    "    }\n";

struct Tool {
  std::string name;
  std::optional<std::string> output;  // none: the tool fails
};

void install(FakeTools& tools, const std::vector<Tool>& list) {
  for (const auto& t : list) {
    if (t.output)
      tools.answer(t.name, *t.output);
    else
      tools.fail(t.name);
  }
}

TEST(CpuId, SignatureOrPlatformUuid) {
  struct Case {
    const char* what;
    std::vector<Tool> tools;
    std::string want;
  } cases[] = {
      {"signature wins", {{"sysctl", "  526058\n"}, {"ioreg", IOREG_LINES}}, "526058"},
      {"failing signature control", {{"sysctl", std::nullopt}, {"ioreg", IOREG_LINES}}, "UUID-1"},
      {"empty signature", {{"sysctl", "\n"}, {"ioreg", IOREG_LINES}}, "UUID-1"},
      {"signature 0", {{"sysctl", "0\n"}, {"ioreg", IOREG_LINES}}, "UUID-1"},
      {"UUID line with too few quotes",
       {{"sysctl", std::nullopt}, {"ioreg", "\"IOPlatformUUID\" = <00>\n"}},
       "Unknown"},
      {"no UUID line", {{"sysctl", std::nullopt}, {"ioreg", "{\n}\n"}}, "Unknown"},
      {"both fail", {{"sysctl", std::nullopt}, {"ioreg", std::nullopt}}, "Unknown"},
  };
  for (const auto& c : cases) {
    FakeTools tools;
    install(tools, c.tools);
    EXPECT_EQ(cpu_id(), c.want) << c.what;
  }
}

TEST(BoardAndGraphics, TableOfOutputs) {
  struct Case {
    const char* what;
    std::vector<Tool> tools;
    std::string (*collect)();
    std::string want;
  } cases[] = {
      {"model", {{"sysctl", "Mac14,2\n"}}, [] { return motherboard_model(); }, "Mac14,2"},
      {"empty hw.model stays empty", {{"sysctl", ""}}, [] { return motherboard_model(); }, ""},
      {"failing hw.model",
       {{"sysctl", std::nullopt}},
       [] { return motherboard_model(); },
       "Unknown"},
      {"serial", {{"ioreg", IOREG_LINES}}, [] { return motherboard_id(); }, "SERIAL-1"},
      {"serial line without quotes",
       {{"ioreg", "IOPlatformSerialNumber = X\n"}},
       [] { return motherboard_id(); },
       "Unknown"},
      {"failing ioreg", {{"ioreg", std::nullopt}}, [] { return motherboard_id(); }, "Unknown"},
      {"first chipset only",
       {{"system_profiler", "      Chipset Model: Apple M1 Pro\n      Chipset Model: Other\n"}},
       [] { return graphics_card(); },
       "Apple M1 Pro"},
      {"chipset value up to a second colon",
       {{"system_profiler", "Chipset Model: A: B\n"}},
       [] { return graphics_card(); },
       "A"},
      {"chipset line without colon",
       {{"system_profiler", "Chipset Model Apple M2\n"}},
       [] { return graphics_card(); },
       "Unknown"},
      {"chipset with empty value",
       {{"system_profiler", "Chipset Model:   \r\n"}},
       [] { return graphics_card(); },
       ""},
      {"no chipset line",
       {{"system_profiler", "Graphics/Displays:\n"}},
       [] { return graphics_card(); },
       "Unknown"},
      {"failing system_profiler",
       {{"system_profiler", std::nullopt}},
       [] { return graphics_card(); },
       "Unknown"},
  };
  for (const auto& c : cases) {
    FakeTools tools;
    install(tools, c.tools);
    EXPECT_EQ(c.collect(), c.want) << c.what;
  }
}

TEST(MemoryModule, ReportValuesWithComputedSizeFallback) {
  constexpr uint64_t GIB = 1024ull * 1024 * 1024;
  struct Case {
    const char* what;
    std::vector<Tool> tools;
    uint64_t memory;
    MemoryModuleInfo want;
  } cases[] = {
      {"recorded Apple silicon report",
       {{"sysctl", "Apple M2\n"},
        {"system_profiler",
         "Memory:\n\n      Memory: 16 GB\n      Type: LPDDR5\n"
         "      Manufacturer: Hynix\n\n"}},
       16 * GIB,
       {"Unified", "16 GB", "LPDDR5", "", "Hynix", "Apple M2", ""}},
      {"every Memory line empty: computed size",
       {{"sysctl", "Apple M1\n"}, {"system_profiler", "Memory:\n  Memory:\n  Type: LPDDR4\n"}},
       8 * GIB,
       {"Unified", "8 GB", "LPDDR4", "", "", "Apple M1", ""}},
      {"a trailing empty Memory line empties the size again",
       {{"sysctl", "Apple M1\n"}, {"system_profiler", "Memory: 8 GB\nMemory:\n"}},
       24 * GIB,
       {"Unified", "24 GB", "Unified Memory", "", "", "Apple M1", ""}},
      {"keys are case-sensitive",
       {{"sysctl", "Apple M3\n"}, {"system_profiler", "memory: 64 GB\nTYPE: X\ntype: Y\n"}},
       GIB * 3 / 2,
       {"Unified", "2 GB", "Unified Memory", "", "", "Apple M3", ""}},
      {"both tools fail",
       {{"sysctl", std::nullopt}, {"system_profiler", std::nullopt}},
       16 * GIB,
       {"Unified", "16 GB", "Unified Memory", "", "", "Apple Silicon", ""}},
  };
  for (const auto& c : cases) {
    FakeTools tools;
    install(tools, c.tools);
    FixedProbe probe;
    probe.memory = c.memory;
    EXPECT_EQ(memory_module(probe), c.want) << c.what;
  }
}

TEST(OperatingSystem, NameBlankVersion) {
  FixedProbe probe;
  EXPECT_EQ(os(probe), "Unknown");
  probe.name = "Darwin";
  EXPECT_EQ(os(probe), "Darwin ");
  probe.version = "14.2.1";
  EXPECT_EQ(os(probe), "Darwin 14.2.1");
}

TEST(NativeProbe, ReportsThisMachine) {
  auto probe = inventory::make_native_probe();
  EXPECT_FALSE(probe->cpu_brands().empty());
  EXPECT_GT(probe->total_memory_bytes(), 0u);
  auto text = os(*probe);
  // One word each, so the reporting side can split at the blank.
  auto blank = text.find(' ');
  ASSERT_NE(blank, std::string::npos);
  EXPECT_EQ(text.find(' ', blank + 1), std::string::npos) << text;
  EXPECT_EQ(text.substr(0, blank), "Linux");
  for (const auto& v : probe->volumes()) {
    EXPECT_FALSE(v.mount_point.empty());
    EXPECT_GT(v.total_bytes, 0u);
    EXPECT_LE(v.available_bytes, v.total_bytes);
  }
}

TEST(Hostname, IsThisMachinesName) {
  char buf[256] = {};
  ASSERT_EQ(::gethostname(buf, sizeof buf - 1), 0);
  EXPECT_EQ(host_name(), buf);
}

}  // namespace
}  // namespace inventory::mac_tools
