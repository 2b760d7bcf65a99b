// Background work tells the user nothing; its failures go to the log file instead.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "runtime/runtime.hpp"
#include "support/linux/page_services.hpp"
#include "tasks/commands.hpp"
#include "util/log.hpp"

namespace {

TEST(FailureLog, AFailedCollectionLeavesItsWarningInTheLogFile) {
  test_support::PageServices s;
  const auto folder = s.folder.path() / "logs";
  util::log::init(folder);
  s.services.collect_system_info = []() -> inventory::SystemInfo {
    throw std::runtime_error("system_profiler died");
  };
  runtime::block_on(tasks::hardware_report_task(s.services));
  util::log::flush();

  std::ifstream in(folder / "korvane-client.log");
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_NE(text.str().find(
                "[warning] hardware report: the hardware collection failed: system_profiler died"),
            std::string::npos)
      << text.str();
  util::log::init(std::filesystem::path());
}

}  // namespace
