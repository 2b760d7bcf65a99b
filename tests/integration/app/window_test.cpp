// The client as a user starts it: one copy per machine, started hidden or shown, closed to the
// tray. Each test runs real client processes on a private X server.
#include <gtest/gtest.h>
#include <signal.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "support/linux/processes.hpp"
#include "support/waiting.hpp"

namespace {

using test_support::read_all;

using namespace test_support;

// Whether the process has the web engine's library mapped.
bool maps_web_engine(pid_t pid) {
  return read_all("/proc/" + std::to_string(pid) + "/maps").find("libwebkit2gtk") !=
         std::string::npos;
}

class ClientWindowTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { xvfb_ = new Xvfb(); }
  static void TearDownTestSuite() {
    delete xvfb_;
    xvfb_ = nullptr;
  }

  void SetUp() override {
    // A build configured without the client executable has none to start.
    if (!std::filesystem::exists(KORVANE_CLIENT_BIN)) {
      GTEST_SKIP() << "no client executable at " << KORVANE_CLIENT_BIN;
    }
    ASSERT_FALSE(xvfb_->display().empty()) << "Xvfb did not start";
    dir_ = scratch_dir(::testing::UnitTest::GetInstance()->current_test_info()->name());
    port_ = free_port();
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // Everything stays in the scratch folder and on loopback: the service address is a closed
  // loopback port.
  std::map<std::string, std::string> env() const {
    std::string nowhere = "http://127.0.0.1:" + std::to_string(free_port());
    return {{"DISPLAY", xvfb_->display()},
            {"HOME", dir_.string()},
            {"XDG_CONFIG_HOME", (dir_ / "config").string()},
            {"TMPDIR", (dir_ / "tmp").string()},
            {"KORVANE_INSTANCE_PORT", std::to_string(port_)},
            {"KORVANE_API_BASE_URL", nowhere},
            {"KORVANE_EXTERNAL_IP_URLS", nowhere + "/ip"},
            {"WEBKIT_DISABLE_COMPOSITING_MODE", "1"},
            {"NO_AT_BRIDGE", "1"},
            {"KORVANE_REPORT_PROGRESS", "1"}};
  }

  std::unique_ptr<ChildProcess> start(std::vector<std::string> args, const std::string& name) {
    return std::make_unique<ChildProcess>(client_argv(args), env(), dir_ / (name + ".err"));
  }

  static Xvfb* xvfb_;
  std::filesystem::path dir_;
  uint16_t port_ = 0;
};

Xvfb* ClientWindowTest::xvfb_ = nullptr;

TEST_F(ClientWindowTest, SecondCopyLeavesAtOnceWithStatusZeroWhileTheFirstHoldsThePort) {
  auto first = start({"--hidden"}, "first");
  ASSERT_TRUE(first->wait_for_line("window-ready")) << read_all(dir_ / "first.err");
  ASSERT_TRUE(port_in_use(port_));

  auto second = start({}, "second");
  auto status = second->wait_exit();
  ASSERT_TRUE(status) << "the second copy is still running";
  EXPECT_EQ(*status, 0);
  EXPECT_EQ(second->output(), "");
  EXPECT_EQ(read_all(dir_ / "second.err"), "");

  // The first copy goes on as before.
  EXPECT_TRUE(first->running());
  EXPECT_TRUE(port_in_use(port_));
  auto window = main_window(xvfb_->display());
  ASSERT_TRUE(window);
  EXPECT_EQ(window->map_state, "IsUnMapped");
}

TEST_F(ClientWindowTest, StartsNormallyAfterTheFirstCopyHasQuit) {
  auto first = start({"--hidden"}, "first");
  ASSERT_TRUE(first->wait_for_line("window-ready")) << read_all(dir_ / "first.err");
  first->stop();
  ASSERT_FALSE(port_in_use(port_));

  auto again = start({"--hidden"}, "again");
  EXPECT_TRUE(again->wait_for_line("window-ready")) << read_all(dir_ / "again.err");
  EXPECT_TRUE(again->running());
  EXPECT_TRUE(port_in_use(port_));
}

TEST_F(ClientWindowTest, HiddenStartsWithTheWindowCreatedButNotShown) {
  auto client = start({"--unknown", "--hidden", "extra"}, "hidden");
  ASSERT_TRUE(client->wait_for_line("window-ready")) << read_all(dir_ / "hidden.err");
  auto window = main_window(xvfb_->display());
  ASSERT_TRUE(window) << "no window";
  EXPECT_EQ(window->map_state, "IsUnMapped");
  EXPECT_TRUE(client->running());
  // The web engine is loaded with the window's first show, not before.
  EXPECT_FALSE(maps_web_engine(client->pid()));
}

TEST_F(ClientWindowTest, AShownWindowLoadsTheWebEngine) {
  auto client = start({}, "engine");
  ASSERT_TRUE(client->wait_for_line("first-paint")) << read_all(dir_ / "engine.err");
  EXPECT_TRUE(maps_web_engine(client->pid()));
}

TEST_F(ClientWindowTest, WithoutItsWebViewModuleTheClientSaysWhyAndKeepsRunning) {
  // A copy of the client alone in a folder: no module beside it or where a package puts it.
  auto lone = dir_ / "lone" / "bin" / "korvane-client";
  std::filesystem::create_directories(lone.parent_path());
  std::filesystem::copy_file(KORVANE_CLIENT_BIN, lone);
  ChildProcess client({lone.string()}, env(), dir_ / "lone.err");
  ASSERT_TRUE(client.wait_for_line("window-ready")) << read_all(dir_ / "lone.err");
  auto said = eventually([&] {
    return read_all(dir_ / "lone.err").find("the window cannot show its pages") !=
           std::string::npos;
  });
  EXPECT_TRUE(said) << read_all(dir_ / "lone.err");
  EXPECT_TRUE(client.running());
  auto window = main_window(xvfb_->display());
  ASSERT_TRUE(window);
  EXPECT_EQ(window->map_state, "IsViewable");
}

TEST_F(ClientWindowTest, ShownWindowIsHiddenByTheCloseButtonAndTheClientKeepsRunning) {
  auto client = start({}, "shown");
  ASSERT_TRUE(client->wait_for_line("first-paint")) << read_all(dir_ / "shown.err");
  auto window = main_window(xvfb_->display());
  ASSERT_TRUE(window);
  EXPECT_EQ(window->map_state, "IsViewable");

  // The window sits at the origin of the screen (no window manager): the close button is the
  // rightmost 46 pixels of the 46-pixel bar.
  run_tool({"xdotool", "mousemove", "--sync", "1177", "23", "click", "1"}, xvfb_->display());
  std::optional<WindowState> after;
  for (int i = 0; i < 100; ++i) {
    after = main_window(xvfb_->display());
    if (after && after->map_state == "IsUnMapped") break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ASSERT_TRUE(after);
  EXPECT_EQ(after->map_state, "IsUnMapped");
  EXPECT_TRUE(client->running());
  EXPECT_TRUE(port_in_use(port_));
}

TEST_F(ClientWindowTest, PressOnTheCaptionDragsTheWindowButAPressOnAButtonDoesNot) {
  auto client = start({}, "drag");
  ASSERT_TRUE(client->wait_for_line("first-paint")) << read_all(dir_ / "drag.err");
  auto before = main_window(xvfb_->display());
  ASSERT_TRUE(before);
  const std::string& d = xvfb_->display();

  // Hold the button on the caption and move until the window follows (the drag starts once the
  // press has gone through the page and back).
  run_tool({"xdotool", "mousemove", "--sync", "300", "20", "mousedown", "1"}, d);
  std::optional<WindowState> moved;
  int steps = 0;
  for (int i = 1; i <= 50; ++i) {
    steps = i;
    run_tool(
        {"xdotool", "mousemove", "--sync", std::to_string(300 + 4 * i), std::to_string(20 + 4 * i)},
        d);
    moved = main_window(d);
    if (moved && (moved->x != before->x || moved->y != before->y)) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  run_tool({"xdotool", "mouseup", "1"}, d);
  ASSERT_TRUE(moved);
  EXPECT_GT(moved->x, before->x);
  EXPECT_GT(moved->y, before->y);

  // The drag is over once the window has followed the pointer all the way (moves still queued
  // at the release may land after it): only then is the next press measured from where it stands.
  std::optional<WindowState> start_pos;
  EXPECT_TRUE(eventually([&] {
    start_pos = main_window(d);
    return start_pos && start_pos->x == before->x + 4 * steps &&
           start_pos->y == before->y + 4 * steps;
  }));
  ASSERT_TRUE(start_pos);
  int bx = start_pos->x + 1200 - 3 * 46 + 23;
  int by = start_pos->y + 23;
  run_tool(
      {"xdotool", "mousemove", "--sync", std::to_string(bx), std::to_string(by), "mousedown", "1"},
      d);
  for (int i = 1; i <= 20; ++i) {
    run_tool(
        {"xdotool", "mousemove", "--sync", std::to_string(bx - 4 * i), std::to_string(by + 4 * i)},
        d);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  run_tool({"xdotool", "mouseup", "1"}, d);
  auto after = main_window(d);
  ASSERT_TRUE(after);
  EXPECT_EQ(after->x, start_pos->x);
  EXPECT_EQ(after->y, start_pos->y);
  EXPECT_EQ(after->map_state, "IsViewable");
}

}  // namespace
