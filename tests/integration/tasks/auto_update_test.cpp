#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "runtime/runtime.hpp"
#include "support/linux/devservice.hpp"
#include "support/linux/page_services.hpp"
#include "support/posix/updater_files.hpp"
#include "tasks/auto_update.hpp"
#include "updater/installer.hpp"
#include "updater/version.hpp"

using namespace updater_test;
using nlohmann::json;
using test_support::ScopedEnv;
using test_support::TempFolder;

namespace {

// The task runs with recorded waits, notifications and exit, against the simulator, for a client
// installed in a temporary bundle with the real installer of a platform.
class AutoUpdate : public ::testing::Test {
 protected:
  void SetUp() override {
    write_file(exe(), "old");
    services.sleep = [this](std::chrono::steady_clock::duration d) -> runtime::Task<void> {
      sleeps.push_back(std::chrono::duration_cast<std::chrono::milliseconds>(d).count());
      timeline.push_back("sleep " + std::to_string(sleeps.back()));
      co_return;
    };
    services.exit_process = [this](int status) {
      exits.push_back(status);
      timeline.push_back("exit");
    };
    services.notify = [this](const std::string& title, const std::string& body) {
      notes.push_back({title, body});
      timeline.push_back("notice");
    };
    ask(svc.base_url());
    use_installer("macos");
  }

  void ask(std::string base_url) {
    services.check_for_updates = [base_url] { return updater::check_for_updates_from(base_url); };
  }
  void use_installer(const std::string& platform) {
    updater::InstallerOptions options;
    options.executable = exe();
    options.tools = stand_in_swap_tools();
    // The simulator's package and this client carry no Team ID, as in a development build.
    options.signature.development_build = true;
    installer = updater::make_installer(platform, options);
    services.installer = installer.get();
  }

  fs::path bundle() const { return root / applications / "Korvane.app"; }
  fs::path exe() const { return bundle() / "Contents/MacOS/korvane-client"; }
  void run() { runtime::block_on(tasks::auto_update(services)); }
  void offer_newer() { svc.admin_post("/admin/update/record", {{"latest_version", "0.8.0"}}); }

  test_support::DevService svc;
  // Built before TMPDIR points into the test's folder.
  test_support::PageServices page_services;
  services::Services& services = page_services.services;
  TempFolder root;
  fs::path applications = "Applications";
  ScopedEnv tmp{"TMPDIR", (root / "tmp").string()};
  ScopedEnv log{"KORVANE_TOOLS_LOG", (root / "tools.log").string()};
  ScopedEnv path{"PATH", tools_dir().string() + ":/usr/bin:/bin"};
  std::unique_ptr<updater::Installer> installer;
  std::vector<long> sleeps;
  std::vector<int> exits;
  std::vector<std::pair<std::string, std::string>> notes;
  std::vector<std::string> timeline;  // waits, the notice and the exit, in order
};

const std::pair<std::string, std::string> DOWNLOADED_NOTE{"軟體更新",
                                                          "版本 0.8.0 已下載完成，即將重新啟動..."};

// The 5000 ms wait also occurs in runs without an offer; 1500 and 500 appear only once a package
// has been downloaded.
TEST_F(AutoUpdate, NewerVersionGoesThroughTheUpdaterAndEnds) {
  // An updater beside the executable is what selects this route; the next test leaves it out and
  // gets the swap script.
  fs::copy_file(tools_dir() / "updater", bundle() / "Contents/MacOS/updater");
  offer_newer();
  run();
  EXPECT_EQ(sleeps, (std::vector<long>{5000, 1500, 500}));
  EXPECT_EQ(notes, (std::vector<std::pair<std::string, std::string>>{DOWNLOADED_NOTE}));
  EXPECT_EQ(exits, std::vector<int>{0});
  ASSERT_TRUE(eventually([&] { return !recorded_calls(root / "tools.log").empty(); }));
  auto calls = recorded_calls(root / "tools.log");
  fs::path package = root / "tmp/korvane-update/korvane-client-0.8.0.tar.gz";
  // The process to wait for is this test's own, since the task runs inside it.
  EXPECT_EQ(calls[0], (std::vector<std::string>{"updater", "--update-package", package.string(),
                                                "--target-path", bundle().string(), "--main-pid",
                                                std::to_string(::getpid()), "--version", "0.8.0"}));
  EXPECT_TRUE(fs::exists(package));
}

// The notice comes about 2 s before the client ends (1.5 s, then the usual 500 ms), once the
// replacement has started, on either route.
TEST_F(AutoUpdate, TheNoticeComesTwoSecondsBeforeTheEnd) {
  for (bool with_updater : {true, false}) {
    timeline.clear();
    if (with_updater) fs::copy_file(tools_dir() / "updater", bundle() / "Contents/MacOS/updater");
    offer_newer();
    run();
    EXPECT_EQ(timeline,
              (std::vector<std::string>{"sleep 5000", "notice", "sleep 1500", "sleep 500", "exit"}))
        << (with_updater ? "updater" : "swap script");
    if (with_updater) fs::remove(bundle() / "Contents/MacOS/updater");
    ASSERT_TRUE(eventually([&] { return !fs::exists(root / "tmp/korvane-update.sh"); }));
  }
}

TEST_F(AutoUpdate, WithoutUpdaterTheSwapScriptReplacesTheBundle) {
  offer_newer();
  run();
  EXPECT_EQ(notes.size(), 1u);
  EXPECT_EQ(exits, std::vector<int>{0});
  // The script works on after `run()` has returned. Its file disappearing is taken as the sign
  // that it has finished, so the bundle and the log are read only afterwards.
  ASSERT_TRUE(eventually([&] { return !fs::exists(root / "tmp/korvane-update.sh"); }));
  EXPECT_NE(read_file(exe()), "old");
  auto calls = recorded_calls(root / "tools.log");
  ASSERT_FALSE(calls.empty());
  // Only the last call is compared, as other tools may have been logged before the bundle is
  // opened again.
  EXPECT_EQ(calls.back(), (std::vector<std::string>{"open", "-n", bundle().string()}));
}

// A checksum-valid package that cannot be installed must not end the client at every start.
TEST_F(AutoUpdate, FailedInstallationKeepsTheClientRunningAndDropsThePackage) {
  svc.admin_post("/admin/update/package?size=4096");  // not an archive
  offer_newer();
  run();
  // The note announces a restart, so it must not appear when the installation fails.
  EXPECT_TRUE(notes.empty());
  EXPECT_TRUE(exits.empty());
  EXPECT_EQ(read_file(exe()), "old");
  EXPECT_FALSE(fs::exists(root / "tmp/korvane-update/korvane-client-0.8.0.tar.gz"));
}

// A client that cannot be replaced where it runs (here: opened from a translocated copy) keeps
// running as it is, and keeps the package for the start after it has been moved.
TEST_F(AutoUpdate, AClientThatCannotBeReplacedKeepsRunningAndKeepsThePackage) {
  applications = "private/var/folders/x/T/AppTranslocation/0F1E2D3C/d";
  write_file(exe(), "old");
  use_installer("macos");
  offer_newer();
  run();
  EXPECT_TRUE(notes.empty());
  EXPECT_TRUE(exits.empty());
  EXPECT_EQ(read_file(exe()), "old");
  EXPECT_FALSE(fs::exists(root / "tmp/korvane-update.sh"));
  EXPECT_TRUE(fs::exists(root / "tmp/korvane-update/korvane-client-0.8.0.tar.gz"));
}

TEST_F(AutoUpdate, NothingHappensWithoutAnOffer) {
  struct Case {
    std::string name;
    std::function<void()> arrange;
  };
  // The cases share one simulator and run in this order. The first changes nothing and so relies
  // on the record still being as it was at the start.
  std::vector<Case> cases{
      {"NothingNewer", [] {}},
      {"Unreachable", [&] { ask(test_support::closed_loopback_url()); }},
      {"DownloadFails",
       [&] {
         svc.admin_post("/admin/update/record",
                        {{"latest_version", "0.8.0"}, {"package_status", 404}});
       }},
      {"NoPackageForThisPlatform",
       [&] {
         svc.admin_post("/admin/update/record",
                        {{"latest_version", "0.8.0"}, {"platforms", {"windows"}}});
       }},
      // Plain http to a name: libcurl answers *.localhost with loopback, so the simulator would
      // answer, but neither the record nor the package may come that way.
      {"ServiceAddressRefused",
       [&] {
         // A newer version is on offer here, so only the refused address can keep the task from
         // acting.
         offer_newer();
         ask("http://service.localhost:" + std::to_string(svc.port()));
       }},
      {"PackageAddressRefused",
       [&] {
         // The record itself comes from the permitted address; just the package link in it is
         // refused.
         svc.admin_post("/admin/update/record",
                        {{"latest_version", "0.8.0"},
                         {"package_url", "http://service.localhost:" + std::to_string(svc.port()) +
                                             "/downloads/korvane-client.tar.gz"}});
       }},
  };
  for (const auto& c : cases) {
    // Sleeps are cleared because every run adds its 5000. Notes and exits need no clearing, as
    // they must stay empty throughout.
    sleeps.clear();
    ask(svc.base_url());  // every case but the unreachable one asks the simulator
    c.arrange();
    run();
    EXPECT_TRUE(notes.empty()) << c.name;
    EXPECT_TRUE(exits.empty()) << c.name;
    EXPECT_EQ(sleeps, std::vector<long>{5000}) << c.name;
  }
}

// The swap script is no fallback for the linux installer: without an updater the offer ends with
// the old executable in place.
TEST_F(AutoUpdate, OtherPlatformsWithoutUpdaterLeaveTheClientRunning) {
  use_installer("linux");
  offer_newer();
  run();
  EXPECT_TRUE(notes.empty());
  EXPECT_TRUE(exits.empty());
  EXPECT_EQ(read_file(exe()), "old");
}

}  // namespace
