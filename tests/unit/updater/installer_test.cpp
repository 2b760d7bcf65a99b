// The installation route and the platform installers: which steps are taken in which order, on
// which thread, and how the process ends (through a recorded sleep and exit, so nothing ends the
// test runner).
#include "updater/installer.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/fake_installer.hpp"
#include "support/posix/updater_files.hpp"
#include "updater/texts.hpp"

using namespace updater;
using namespace updater_test;
using test_support::ScopedEnv;
using test_support::TempFolder;
using Step = InstallFailure::Step;

namespace {

const std::string PACKAGE = "/tmp/korvane-update/korvane-client-0.8.0.tar.gz";

// Runs the route to its end on the test thread; `events` receives what happened around the
// start, in order: "started", "sleep <ms>", "exit <status>".
InstallOutcome run_route(Installer& installer, std::vector<std::string>& events) {
  ProcessEnd end;
  end.sleep = [&events](std::chrono::steady_clock::duration d) -> runtime::Task<void> {
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
    events.push_back("sleep " + std::to_string(ms));
    co_return;
  };
  end.exit_process = [&events](int status) { events.push_back("exit " + std::to_string(status)); };
  auto started = [&events] { events.push_back("started"); };
  return runtime::block_on(install(installer, PACKAGE, "0.8.0", std::move(end), started));
}

TEST(InstallRoute, UpdaterWhenThereElseTheSelfUpdate) {
  const UpdateError updater_failed = UpdateError::launch_failed("no exec");
  const UpdateError tar_failed = UpdateError::io("tar 解壓縮失敗");
  const std::vector<std::string> ended{"started", "sleep 500", "exit 0"};
  const std::string start = "start " + PACKAGE + " 0.8.0";
  const std::string self = "self-update " + PACKAGE;
  struct Case {
    const char* what;
    std::vector<bool> looks;
    tl::expected<void, UpdateError> start_answer;
    bool self_update;
    tl::expected<void, UpdateError> self_answer;
    std::vector<std::string> steps;
    std::optional<InstallFailure> failure;  // none: started, then the process end
  };
  const Case cases[] = {
      {"the updater starts", {true}, {}, true, {}, {"look", "look", start}, {}},
      {"no updater: the self-update", {false}, {}, true, {}, {"look", self}, {}},
      {"the updater fails: the self-update",
       {true},
       tl::unexpected(updater_failed),
       true,
       {},
       {"look", "look", start, self},
       {}},
      {"the updater vanishes: the self-update",
       {true, false},
       {},
       true,
       {},
       {"look", "look", self},
       {}},
      {"the self-update fails",
       {false},
       {},
       true,
       tl::unexpected(tar_failed),
       {"look", self},
       InstallFailure{Step::SelfUpdate, tar_failed}},
      {"no updater and no self-update",
       {false},
       {},
       false,
       {},
       {"look"},
       InstallFailure{Step::NoRoute, UpdateError::unsupported_platform()}},
      {"the updater fails, no self-update",
       {true},
       tl::unexpected(updater_failed),
       false,
       {},
       {"look", "look", start},
       InstallFailure{Step::Updater, updater_failed}},
      {"the updater vanishes, no self-update",
       {true, false},
       {},
       false,
       {},
       {"look", "look"},
       InstallFailure{Step::UpdaterGone, UpdateError::launch_failed(texts::UPDATER_NOT_FOUND)}},
  };
  for (const Case& c : cases) {
    test_support::FakeInstaller installer;
    installer.looks = c.looks;
    installer.start_answer = c.start_answer;
    installer.self_update_supported = c.self_update;
    installer.self_update_answer = c.self_answer;
    std::vector<std::string> events;
    InstallOutcome out = run_route(installer, events);
    EXPECT_EQ(installer.steps(), c.steps) << c.what;
    if (c.failure) {
      ASSERT_FALSE(out) << c.what;
      EXPECT_EQ(out.error().step, c.failure->step) << c.what;
      EXPECT_EQ(out.error().error, c.failure->error) << c.what;
      EXPECT_TRUE(events.empty()) << c.what;  // no announcement, no wait, the process goes on
    } else {
      EXPECT_TRUE(out) << c.what;
      EXPECT_EQ(events, ended) << c.what;  // 500 ms asked for, then the exit
    }
  }
}

// The wait itself, on a real clock: the process end comes no sooner than 500 ms after the start
// (an updater given less time may find this process still running).
TEST(InstallRoute, TheProcessEndsHalfASecondAfterTheStart) {
  test_support::FakeInstaller installer;
  installer.looks = {true};
  using Clock = std::chrono::steady_clock;
  std::optional<Clock::time_point> started, ended;
  ProcessEnd end;
  end.sleep = [](Clock::duration d) { return runtime::sleep_for(d); };
  end.exit_process = [&ended](int status) {
    EXPECT_EQ(status, 0);
    ended = Clock::now();
  };
  auto on_started = [&started] { started = Clock::now(); };
  ASSERT_TRUE(runtime::block_on(install(installer, PACKAGE, "0.8.0", std::move(end), on_started)));
  ASSERT_TRUE(started && ended);
  EXPECT_GE(*ended - *started, std::chrono::milliseconds(500));
}

// The looks and starts touch the file system and start processes: never on the caller's loop.
TEST(InstallRoute, BlockingStepsRunOnTheBlockingPool) {
  for (bool updater_there : {true, false}) {
    test_support::FakeInstaller installer;
    installer.looks = {updater_there};
    installer.self_update_supported = true;
    std::vector<std::string> events;
    ASSERT_TRUE(run_route(installer, events));
    for (const auto& call : installer.calls())
      EXPECT_NE(call.thread, std::this_thread::get_id()) << call.step;
  }
}

TEST(Installers, OnePerPlatformKey) {
  struct Case {
    const char* key;
    bool self_update;
  };
  for (auto c : {Case{"macos", true}, Case{"linux", false}, Case{"windows", false}}) {
    auto installer = make_installer(c.key);
    EXPECT_EQ(installer->platform(), c.key);
    EXPECT_EQ(installer->has_self_update(), c.self_update) << c.key;
  }
  // Without a bundle swap, nothing is touched and the answer says so.
  EXPECT_EQ(make_installer("linux")->self_update("/nowhere.tar.gz").error(),
            UpdateError::unsupported_platform());
}

// A client installed in a folder with its updater: the real installer finds and starts it.
TEST(Installers, StartTheUpdaterBesideTheClient) {
  TempFolder dir;
  ScopedEnv log("KORVANE_TOOLS_LOG", (dir / "tools.log").string());
  fs::path exe = dir / "opt/korvane/korvane-client";
  write_file(exe, "");
  auto installer = make_installer("linux", InstallerOptions{exe, {}});
  EXPECT_FALSE(installer->updater_available());
  fs::copy_file(tools_dir() / "updater", exe.parent_path() / "updater");
  EXPECT_TRUE(installer->updater_available());

  write_file(dir / "pkg.tar.gz", "package");
  auto started = installer->start_updater(verified(dir / "pkg.tar.gz"), "0.8.0");
  ASSERT_TRUE(started) << started.error().display();
  ASSERT_TRUE(eventually([&] { return !recorded_calls(dir / "tools.log").empty(); }));
  auto calls = recorded_calls(dir / "tools.log");
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0][0], "updater");
  EXPECT_EQ(calls[0][2], (dir / "pkg.tar.gz").string());
  EXPECT_EQ(calls[0][4], exe.parent_path().string());
}

}  // namespace
