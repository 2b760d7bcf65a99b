// Signing in through the real window: the client on a private X server with the GTK/WebKit host,
// the demo credentials typed with xdotool, the dashboard reached and the session file written.
// A screenshot of the window is kept in the scratch folder (or KORVANE_SCREENSHOT_DIR).
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "support/linux/devservice.hpp"
#include "support/linux/processes.hpp"
#include "support/waiting.hpp"

namespace {

using test_support::eventually;
using test_support::read_all;

using namespace test_support;

TEST(GtkLogin, DemoCredentialsTypedIntoTheWindowReachTheDashboard) {
  if (!std::filesystem::exists(KORVANE_CLIENT_BIN)) {
    GTEST_SKIP() << "no client executable at " << KORVANE_CLIENT_BIN;
  }
  // The pages' texts and icons need these fonts to show real glyphs.
  ASSERT_NE(run_tool({"fc-list", ":lang=zh-tw", "family"}, ":0").find("Noto"), std::string::npos)
      << "no Traditional Chinese font installed";
  ASSERT_NE(run_tool({"fc-list", "Noto Color Emoji", "family"}, ":0").find("Emoji"),
            std::string::npos)
      << "no colour emoji font installed";

  Xvfb xvfb;
  ASSERT_FALSE(xvfb.display().empty()) << "Xvfb did not start";
  auto dir = scratch_dir("gtk-login");
  test_support::DevService service;
  service.set_reply("GET", "/whatismyip", 200, "198.51.100.23", "text/plain");

  std::map<std::string, std::string> env = {
      {"DISPLAY", xvfb.display()},
      {"HOME", dir.string()},
      {"XDG_CONFIG_HOME", (dir / "config").string()},
      {"TMPDIR", (dir / "tmp").string()},
      {"KORVANE_INSTANCE_PORT", std::to_string(free_port())},
      {"KORVANE_API_BASE_URL", service.base_url()},
      {"KORVANE_EXTERNAL_IP_URLS", service.base_url() + "/whatismyip"},
      {"WEBKIT_DISABLE_COMPOSITING_MODE", "1"},
      {"NO_AT_BRIDGE", "1"},
      {"KORVANE_REPORT_PROGRESS", "1"},
  };
  ChildProcess client(client_argv({}), env, dir / "client.err");
  ASSERT_TRUE(client.wait_for_line("first-paint")) << read_all(dir / "client.err");
  ASSERT_TRUE(main_window(xvfb.display()));

  // No window manager: the window sits at the screen's origin, and the sign-in card's account
  // field is at the same place in every 1200 × 800 window. The page may still be on its way
  // from the first route, so type again until the sign-in request arrives.
  const auto session_file = dir / "config" / "korvane-customer-desktop" / "session.json";
  bool sent = eventually(
      [&] {
        run_tool({"xdotool", "mousemove", "--sync", "864", "358", "click", "1", "key", "ctrl+a",
                  "type", "--delay", "20", "demo"},
                 xvfb.display());
        run_tool({"xdotool", "key", "Tab", "ctrl+a", "type", "--delay", "20", "demo"},
                 xvfb.display());
        run_tool({"xdotool", "key", "Return"}, xvfb.display());
        return eventually([&] { return !service.requests("/login").empty(); },
                          std::chrono::seconds(3));
      },
      std::chrono::seconds(60));
  ASSERT_TRUE(sent) << read_all(dir / "client.err");

  // Signed in: the session is stored, and the dashboard asks for the external address.
  ASSERT_TRUE(eventually(
      [&] {
        return read_all(session_file).find("\"session_cookie\": \"tal-session=") !=
               std::string::npos;
      },
      std::chrono::seconds(30)))
      << read_all(session_file);
  EXPECT_EQ(std::filesystem::status(session_file).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  ASSERT_TRUE(eventually([&] { return !service.requests("/whatismyip").empty(); },
                         std::chrono::seconds(30)));
  auto login = service.requests("/login");
  ASSERT_EQ(login.size(), 1u);
  EXPECT_NE(login[0]["body"].get<std::string>().find("username=demo&password=demo"),
            std::string::npos);

  // Let the inventory arrive, then keep a picture of the window for a human eye.
  std::this_thread::sleep_for(std::chrono::seconds(3));
  const char* shots = std::getenv("KORVANE_SCREENSHOT_DIR");
  auto shot = (shots ? std::filesystem::path(shots) : dir) / "gtk-dashboard.png";
  run_tool({"import", "-window", "root", shot.string()}, xvfb.display());
  EXPECT_TRUE(std::filesystem::exists(shot));
  client.stop();
  if (!shots) std::filesystem::remove_all(dir);
}

}  // namespace
