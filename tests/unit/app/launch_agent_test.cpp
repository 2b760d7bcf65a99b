// The macOS login item and the notification permission request, with a fake `launchctl` first
// on PATH and the home and configuration folders in a temporary folder.
#include "app/launch_agent.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <fstream>
#include <sstream>
#include <thread>

#include "updater/replaceable.hpp"
#include "util/log.hpp"

#include "support/fake_tools.hpp"

namespace app::launch_agent {
namespace {

namespace fs = std::filesystem;
using inventory_test::FakeTools;
using inventory_test::read_text;
using inventory_test::write_text;
using test_support::ScopedEnv;
using test_support::TempFolder;

// The property list byte for byte, for an executable path with characters XML reserves.
const std::string EXPECTED_PLIST =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
    "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
    "<plist version=\"1.0\">\n"
    "<dict>\n"
    "    <key>Label</key>\n"
    "    <string>com.korvane.customer-desktop-client</string>\n"
    "    <key>ProgramArguments</key>\n"
    "    <array>\n"
    "        <string>/Applications/R&amp;D &lt;Tools&gt;/Korvane.app/Contents/MacOS/"
    "korvane-client</string>\n"
    "    </array>\n"
    "    <key>RunAtLoad</key>\n"
    "    <true/>\n"
    "    <key>KeepAlive</key>\n"
    "    <false/>\n"
    "    <key>LimitLoadToSessionType</key>\n"
    "    <string>Aqua</string>\n"
    "</dict>\n"
    "</plist>";
const fs::path EXE = "/Applications/R&D <Tools>/Korvane.app/Contents/MacOS/korvane-client";

class LoginItem : public ::testing::Test {
 protected:
  LoginItem()
      : home_("HOME", home_dir_.path().string()),
        config_("XDG_CONFIG_HOME", (home_dir_.path() / "config").string()) {}

  LoginItemPaths paths(std::optional<fs::path> exe = EXE) const {
    LoginItemPaths p;
    p.plist = launch_agent_plist_path();
    p.marker = launch_login_marker_path();
    p.executable = [exe]() -> tl::expected<fs::path, std::string> {
      if (!exe) return tl::unexpected(std::string("no such process"));
      return *exe;
    };
    return p;
  }
  std::vector<std::string> launchctl_runs() const {
    std::vector<std::string> out;
    for (auto& r : tools_.runs())
      if (r.rfind("launchctl", 0) == 0) out.push_back(r);
    return out;
  }

  FakeTools tools_;
  TempFolder home_dir_;
  ScopedEnv home_;
  ScopedEnv config_;
};

TEST_F(LoginItem, PathsUnderHomeAndApplicationSupport) {
  EXPECT_EQ(launch_agent_plist_path(), home_dir_.path() / "Library" / "LaunchAgents" /
                                           "com.korvane.customer-desktop-client.plist");
  EXPECT_EQ(launch_login_marker_path(),
            home_dir_.path() / "config" / "korvane-client" / ".launch_login_configured");
  ScopedEnv no_home("HOME", std::nullopt);
  EXPECT_EQ(launch_agent_plist_path(),
            fs::path("Library/LaunchAgents/com.korvane.customer-desktop-client.plist"));
}

TEST_F(LoginItem, PropertyListBytes) {
  EXPECT_EQ(launch_agent_plist(EXE.string()), EXPECTED_PLIST);
}

TEST_F(LoginItem, FirstStartWritesLoadsAndMarks) {
  auto p = paths();
  setup_launch_at_login_once(p);
  EXPECT_EQ(read_text(p.plist), EXPECTED_PLIST);
  EXPECT_EQ(launchctl_runs(), std::vector<std::string>{"launchctl load -w " + p.plist.string()});
  EXPECT_EQ(read_text(p.marker), "configured");
}

TEST_F(LoginItem, SecondStartTouchesNothing) {
  auto p = paths();
  setup_launch_at_login_once(p);
  fs::remove(p.plist);
  setup_launch_at_login_once(p);
  EXPECT_FALSE(fs::exists(p.plist));
  EXPECT_EQ(launchctl_runs().size(), 1u);
}

TEST_F(LoginItem, PresentPropertyListIsLeftAloneButMarked) {
  auto p = paths();
  write_text(p.plist, "an installer's own\n");
  setup_launch_at_login_once(p);
  EXPECT_EQ(read_text(p.plist), "an installer's own\n");
  EXPECT_TRUE(launchctl_runs().empty());
  EXPECT_EQ(read_text(p.marker), "configured");
}

TEST_F(LoginItem, FailuresStillWriteTheMarker) {
  struct Case {
    const char* what;
    std::function<void(const LoginItemPaths&)> arrange;
    std::optional<fs::path> exe;
  } cases[] = {
      // A file where the folder should be: nothing can be created in it, even as root.
      {"LaunchAgents not a folder",
       [](const LoginItemPaths& p) { write_text(p.plist.parent_path(), "x"); }, EXE},
      {"Library not a folder",
       [](const LoginItemPaths& p) { write_text(p.plist.parent_path().parent_path(), "x"); }, EXE},
      {"executable path unknown", [](const LoginItemPaths&) {}, std::nullopt},
  };
  for (const auto& c : cases) {
    TempFolder home;
    ScopedEnv h("HOME", home.path().string());
    ScopedEnv x("XDG_CONFIG_HOME", (home.path() / "config").string());
    auto p = paths(c.exe);
    c.arrange(p);
    setup_launch_at_login_once(p);
    EXPECT_FALSE(fs::is_regular_file(p.plist)) << c.what;
    EXPECT_EQ(read_text(p.marker), "configured") << c.what;
  }
  EXPECT_TRUE(launchctl_runs().empty());
}

TEST_F(LoginItem, ReadOnlyLaunchAgentsFolder) {
  if (::geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
  auto p = paths();
  fs::create_directories(p.plist.parent_path());
  fs::permissions(p.plist.parent_path(), fs::perms::owner_read | fs::perms::owner_exec);
  setup_launch_at_login_once(p);
  fs::permissions(p.plist.parent_path(), fs::perms::owner_all);
  EXPECT_FALSE(fs::exists(p.plist));
  EXPECT_TRUE(launchctl_runs().empty());
  EXPECT_EQ(read_text(p.marker), "configured");
}

TEST(Translocation, ToldByTheExecutablePath) {
  struct Case {
    const char* path;
    bool translocated;
  } cases[] = {
      {"/private/var/folders/xy/abc/T/AppTranslocation/0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0/d/"
       "Korvane.app/Contents/MacOS/korvane-client",
       true},
      {"/Volumes/Korvane/AppTranslocation/x/Korvane.app/Contents/MacOS/korvane-client", true},
      {"/Applications/Korvane.app/Contents/MacOS/korvane-client", false},
      {"/Users/ann/Downloads/Korvane.app/Contents/MacOS/korvane-client", false},
      {"/Users/ann/AppTranslocationNotes/Korvane.app/Contents/MacOS/korvane-client", false},
      {"/Users/ann/apptranslocation/Korvane.app/Contents/MacOS/korvane-client", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(updater::is_translocated(c.path), c.translocated) << c.path;
}

TEST_F(LoginItem, TranslocatedCopyWritesNothingAndSaysWhy) {
  const fs::path translocated =
      "/private/var/folders/xy/abc/T/AppTranslocation/0F1E2D3C/d/Korvane.app/Contents/MacOS/"
      "korvane-client";
  struct Case {
    const char* what;
    fs::path exe;
    bool set_up;
  } cases[] = {
      {"translocated", translocated, false},
      {"from Applications", EXE, true},
  };
  // In order, in one account: the start from Applications after the translocated one sets up.
  for (const auto& c : cases) {
    const auto log_folder = home_dir_.path() / "log" / c.what;
    util::log::init(log_folder);
    auto p = paths(c.exe);
    auto runs_before = launchctl_runs().size();
    setup_launch_at_login_once(p);
    util::log::flush();
    util::log::init(fs::path());  // back to standard error only
    std::ifstream in(log_folder / "korvane-client.log");
    std::stringstream log;
    log << in.rdbuf();
    bool said_why = log.str().find("translocated") != std::string::npos;

    EXPECT_EQ(fs::exists(p.plist), c.set_up) << c.what;
    EXPECT_EQ(fs::exists(p.marker), c.set_up) << c.what;
    EXPECT_EQ(launchctl_runs().size() - runs_before, c.set_up ? 1u : 0u) << c.what;
    EXPECT_EQ(said_why, !c.set_up) << c.what;
  }
}

// An app run once from a folder others can write: had the agent named it, another account
// could put a program of that name there and it would run as this user at the next login.
// Nothing is written, loaded or marked, so that a start from a safe place still sets it up.
TEST_F(LoginItem, NoAgentForAnExecutableOthersCouldReplace) {
  const fs::path shared = home_dir_.path() / "shared";
  fs::create_directories(shared);
  ::chmod(shared.c_str(), 01777);
  auto p = paths(shared / "Korvane.app" / "Contents" / "MacOS" / "korvane-client");
  setup_launch_at_login_once(p);
  EXPECT_FALSE(fs::exists(p.plist));
  EXPECT_FALSE(fs::exists(p.marker));
  EXPECT_TRUE(launchctl_runs().empty());

  setup_launch_at_login_once(paths());
  EXPECT_EQ(read_text(p.plist), EXPECTED_PLIST);
  EXPECT_EQ(read_text(p.marker), "configured");
}

// A property list already there, marked, at a later start: ours follows the running executable
// (rewritten and loaded) and never names a place others can write; an installer's stays.
TEST_F(LoginItem, OurAgentFollowsTheExecutableOthersAreLeft) {
  const fs::path shared = home_dir_.path() / "shared";
  fs::create_directories(shared);
  ::chmod(shared.c_str(), 01777);
  const fs::path in_shared = shared / "Korvane.app" / "Contents" / "MacOS" / "korvane-client";
  const fs::path moved = "/Applications/Old/Korvane.app/Contents/MacOS/korvane-client";
  struct Case {
    const char* what;
    std::string plist;
    fs::path running;
    std::optional<std::string> after;  // none: removed
    size_t loads;
  } cases[] = {
      {"ours naming a shared folder, run from a safe place", launch_agent_plist(in_shared.string()),
       EXE, EXPECTED_PLIST, 1},
      {"ours naming a shared folder, run from there again", launch_agent_plist(in_shared.string()),
       in_shared, std::nullopt, 0},
      {"ours naming a shared folder, run from a shared folder again",
       launch_agent_plist(in_shared.string()), shared / "other" / "korvane-client", std::nullopt,
       0},
      {"ours naming another safe place", launch_agent_plist(moved.string()), EXE, EXPECTED_PLIST,
       1},
      {"ours naming a safe place, run from a shared folder", EXPECTED_PLIST, in_shared,
       EXPECTED_PLIST, 0},
      {"ours naming this executable", EXPECTED_PLIST, EXE, EXPECTED_PLIST, 0},
      {"an installer's naming a shared folder", launch_agent_plist(in_shared.string()) + "\n", EXE,
       launch_agent_plist(in_shared.string()) + "\n", 0},
  };
  for (const auto& c : cases) {
    auto p = paths(c.running);
    write_text(p.plist, c.plist);
    write_text(p.marker, "configured");
    auto runs_before = launchctl_runs().size();
    setup_launch_at_login_once(p);
    if (c.after)
      EXPECT_EQ(read_text(p.plist), *c.after) << c.what;
    else
      EXPECT_FALSE(fs::exists(p.plist)) << c.what;
    EXPECT_EQ(launchctl_runs().size() - runs_before, c.loads) << c.what;
  }
}

TEST(LaunchAgentPlist, OursIsKnownByItsWholeText) {
  for (const char* path : {"/Applications/Korvane.app/Contents/MacOS/korvane-client",
                           "/Applications/R&D <Tools>/\"q\" 'a'/korvane-client"}) {
    auto plist = launch_agent_plist(path);
    EXPECT_EQ(our_agent_executable(plist), std::optional<fs::path>(path)) << path;
    EXPECT_FALSE(our_agent_executable(plist + "\n")) << path;
    EXPECT_FALSE(our_agent_executable("<!-- mine -->" + plist)) << path;
  }
  EXPECT_FALSE(our_agent_executable(""));
}

TEST(NotificationPermission, WaitsForTheAnswerWhateverItIs) {
  struct Case {
    const char* what;
    std::function<void(std::function<void(bool)>)> answer;
  } cases[] = {
      {"granted later on another thread",
       [](std::function<void(bool)> done) {
         std::thread([done] {
           std::this_thread::sleep_for(std::chrono::milliseconds(20));
           done(true);
         }).detach();
       }},
      {"refused", [](std::function<void(bool)> done) { done(false); }},
      {"answered twice",
       [](std::function<void(bool)> done) {
         done(true);
         done(false);
       }},
      // The system drops the request without answering: the wait ends all the same.
      {"never answered", [](std::function<void(bool)>) {}},
  };
  for (const auto& c : cases) {
    std::atomic<unsigned> options{0};
    std::atomic<std::thread::id> asked_on{};
    auto ask = [&](unsigned o, std::function<void(bool)> done) {
      options = o;
      asked_on = std::this_thread::get_id();
      c.answer(std::move(done));
    };
    runtime::block_on(request_notification_permission(ask));
    EXPECT_EQ(options.load(), 7u) << c.what;
    EXPECT_NE(asked_on.load(), std::this_thread::get_id()) << c.what;
  }
}

TEST_F(LoginItem, ChoresWaitTwoSecondsAskThenSetUp) {
  std::vector<std::string> order;
  auto sleep = [&](std::chrono::steady_clock::duration d) -> runtime::Task<void> {
    order.push_back(
        "sleep " +
        std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(d).count()));
    co_return;
  };
  auto ask = [&](unsigned, std::function<void(bool)> done) {
    order.push_back(fs::exists(launch_login_marker_path()) ? "ask after setup" : "ask");
    done(true);
  };
  // An executable in a place of its own: where the test binary sits does not matter.
  runtime::block_on(run_permission_chores(sleep, paths(), ask));
  EXPECT_EQ(order, (std::vector<std::string>{"sleep 2000", "ask"}));
  EXPECT_EQ(read_text(launch_login_marker_path()), "configured");
  EXPECT_TRUE(fs::exists(launch_agent_plist_path()));
  EXPECT_EQ(launchctl_runs().size(), 1u);
}

}  // namespace
}  // namespace app::launch_agent
