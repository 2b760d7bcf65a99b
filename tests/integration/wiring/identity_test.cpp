// The process as `main` builds it, against the simulator: with the build's own inventory, every
// identifier the client sends about this computer is one value, and a real one; with the macOS
// tools (recorded), where board and processor ids differ, each goes where it belongs.
#include "wiring/process.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>

#include "runtime/runtime.hpp"
#include "support/fake_tools.hpp"
#include "support/linux/devservice.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_folder.hpp"
#include "tasks/commands.hpp"

namespace {

using test_support::ScopedEnv;

// The simulator and what the process reads from the environment: the service's address, a fresh
// home folder and the inventory platform (none: the build's own).
struct Setting {
  explicit Setting(std::optional<std::string> inventory_platform)
      : platform("KORVANE_INVENTORY_PLATFORM", std::move(inventory_platform)) {
    svc.set_reply("GET", "/ip", 200, "203.0.113.9", "text/plain");
  }
  test_support::DevService svc;
  test_support::TempFolder home;
  ScopedEnv base{"KORVANE_API_BASE_URL", svc.base_url()};
  ScopedEnv ip{"KORVANE_EXTERNAL_IP_URLS", svc.base_url() + "/ip"};
  ScopedEnv config{"XDG_CONFIG_HOME", home.path().string()};
  ScopedEnv cache{"XDG_CACHE_HOME", home.path().string()};
  ScopedEnv platform;
};

TEST(Wiring, SignInReportsHeartbeatAndSoftwareListCarryTheSameRealProcessorId) {
  Setting setting(std::nullopt);
  auto& svc = setting.svc;

  services::Services& services = wiring::Process::build().services();
  auto login = runtime::block_on(services.api->login("demo", "demo", false));
  ASSERT_TRUE(login && login->success);
  runtime::block_on(tasks::hardware_report_task(services));
  runtime::block_on(tasks::heartbeat_task(services));
  runtime::block_on(tasks::software_report_task(services));

  auto devices = svc.admin_get("/admin/devices")["devices"];
  auto reports = svc.admin_get("/admin/reports");
  ASSERT_EQ(devices.size(), 1u);
  ASSERT_EQ(reports["hardware_reports"].size(), 1u);
  ASSERT_EQ(reports["heartbeats"].size(), 1u);
  ASSERT_EQ(reports["software_lists"].size(), 1u);
  const std::string signed_in = devices[0]["cpu_id"];
  std::set<std::string> sent{signed_in, reports["hardware_reports"][0]["cpu_id"],
                             reports["heartbeats"][0]["cpu_id"],
                             reports["software_lists"][0]["cpu_id"]};
  EXPECT_EQ(sent.size(), 1u) << reports.dump(2);
  EXPECT_NE(signed_in, "Unknown");
  EXPECT_FALSE(signed_in.empty());
}

// A board id that happened to equal the processor id would hide a mix-up on a machine without
// firmware ids; the recorded Mac has both, and they differ.
TEST(Wiring, SignInWithTheMacToolsSendsTheBoardSerialAsDeviceAndTheProcessorIdBeside) {
  const std::string board = "K7PX49Q2RF";
  const std::string cpu = "8C7E3F21-5B4D-4E8A-9C1F-2D6B7A0E4F93";
  Setting setting("macos");  // the simulator starts with this machine's tools, before the fakes
  auto& svc = setting.svc;
  inventory_test::FakeTools tools;

  services::Services& services = wiring::Process::build().services();
  auto login = runtime::block_on(services.api->login("demo", "demo", false));
  ASSERT_TRUE(login && login->success);

  // The device the service registered is what the sign-in sent.
  auto devices = svc.admin_get("/admin/devices")["devices"];
  ASSERT_EQ(devices.size(), 1u) << devices.dump(2);
  EXPECT_EQ(devices[0]["device_id"], board);
  EXPECT_EQ(devices[0]["cpu_id"], cpu);
}

}  // namespace
