// The XDG autostart entry: written once per user account with the marker rule, an entry already
// present left alone, the executable's path quoted for the Exec key.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "app/autostart.hpp"
#include "app/launch_options.hpp"
#include "support/temp_folder.hpp"

namespace {

namespace fs = std::filesystem;

std::string read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void write(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

struct AutostartFolders {
  test_support::TempFolder dir;
  int executable_asked = 0;
  app::AutostartOptions options(std::string exe = "/usr/bin/korvane-client") {
    app::AutostartOptions o;
    o.config_dir = dir.path() / "config";
    o.executable = [this, exe]() -> tl::expected<fs::path, std::string> {
      ++executable_asked;
      if (exe.empty()) return tl::unexpected(std::string("no path"));
      return fs::path(exe);
    };
    return o;
  }
  fs::path entry() const { return dir.path() / "config" / "autostart" / "korvane-client.desktop"; }
  fs::path marker() const {
    return dir.path() / "config" / "korvane-client" / ".launch_login_configured";
  }
};

TEST(Autostart, FirstStartWritesTheEntryAndTheMarker) {
  AutostartFolders s;
  app::setup_autostart_once(s.options());
  EXPECT_EQ(read(s.marker()), "configured");
  auto entry = read(s.entry());
  EXPECT_NE(entry.find("[Desktop Entry]\nType=Application\n"), std::string::npos);
  EXPECT_NE(entry.find("\nExec=\"/usr/bin/korvane-client\" --hidden\n"), std::string::npos)
      << entry;
  EXPECT_NE(entry.find("\nIcon=korvane-client\n"), std::string::npos);
}

TEST(Autostart, SecondStartTouchesNothing) {
  AutostartFolders s;
  app::setup_autostart_once(s.options());
  fs::remove(s.entry());  // the user turned it off
  app::setup_autostart_once(s.options());
  EXPECT_FALSE(fs::exists(s.entry()));
  EXPECT_EQ(s.executable_asked, 1);
}

TEST(Autostart, AnEntryAlreadyPresentIsLeftAloneAndTheMarkerWritten) {
  AutostartFolders s;
  write(s.entry(), "[Desktop Entry]\nHidden=true\n");
  app::setup_autostart_once(s.options());
  EXPECT_EQ(read(s.entry()), "[Desktop Entry]\nHidden=true\n");
  EXPECT_EQ(read(s.marker()), "configured");
}

TEST(Autostart, FailuresLeaveNoEntryButTheMarker) {
  {
    AutostartFolders s;  // the executable's path cannot be found
    app::setup_autostart_once(s.options(""));
    EXPECT_FALSE(fs::exists(s.entry()));
    EXPECT_EQ(read(s.marker()), "configured");
  }
  {
    AutostartFolders s;  // the autostart folder cannot be made: a file stands in its place
    write(s.dir.path() / "config" / "autostart", "not a folder");
    app::setup_autostart_once(s.options());
    EXPECT_EQ(read(s.marker()), "configured");
  }
  {
    AutostartFolders s;  // a path the format cannot carry
    app::setup_autostart_once(s.options("/opt/odd\nExec=/bin/evil"));
    EXPECT_FALSE(fs::exists(s.entry()));
    EXPECT_EQ(read(s.marker()), "configured");
  }
}

TEST(Autostart, ExecQuotesThePath) {
  struct Case {
    const char* path;
    const char* exec;
  } cases[] = {
      {"/usr/bin/korvane-client", "Exec=\"/usr/bin/korvane-client\" --hidden"},
      {"/home/u/My Apps/korvane-client", "Exec=\"/home/u/My Apps/korvane-client\" --hidden"},
      {"/opt/100%/k", "Exec=\"/opt/100%%/k\" --hidden"},
      {"/opt/$HOME/`x`/\"q\"", "Exec=\"/opt/\\\\$HOME/\\\\`x\\\\`/\\\\\"q\\\\\"\" --hidden"},
      {"/opt/back\\slash", "Exec=\"/opt/back\\\\\\\\slash\" --hidden"},
  };
  for (const auto& c : cases) {
    auto entry = app::autostart_entry(c.path);
    ASSERT_TRUE(entry) << c.path;
    EXPECT_NE(entry->find(std::string("\n") + c.exec + "\n"), std::string::npos) << c.path << "\n"
                                                                                 << *entry;
  }
  EXPECT_FALSE(app::autostart_entry(""));
  EXPECT_FALSE(app::autostart_entry("/a\rb"));
}

TEST(Autostart, WithoutAConfigurationFolderThePathsAreRelative) {
  EXPECT_EQ(app::autostart_entry_path(std::nullopt), fs::path("autostart/korvane-client.desktop"));
  EXPECT_EQ(app::login_marker_path(std::nullopt),
            fs::path("korvane-client/.launch_login_configured"));
}

TEST(LaunchOptions, VersionAndHelp) {
  struct Case {
    std::vector<const char*> args;
    std::optional<std::string> starts;
  } cases[] = {
      {{"korvane-client", "--version"}, "korvane-client 0."},
      {{"korvane-client", "--help"}, "Usage: korvane-client"},
      {{"korvane-client", "-h"}, "Usage: korvane-client"},
      {{"korvane-client", "--hidden", "--version"}, "korvane-client 0."},
      {{"korvane-client", "--version", "--help"}, "korvane-client 0."},  // the first one decides
      {{"korvane-client"}, std::nullopt},
      {{"korvane-client", "--hidden", "--serve-ui=0"}, std::nullopt},
      {{"--version"}, std::nullopt},  // the program's own path is no option
  };
  for (const auto& c : cases) {
    auto out = app::informational_output(static_cast<int>(c.args.size()), c.args.data());
    ASSERT_EQ(out.has_value(), c.starts.has_value()) << c.args.back();
    if (out) {
      EXPECT_EQ(out->rfind(*c.starts, 0), 0u) << *out;
      EXPECT_EQ(out->back(), '\n');
    }
  }
}

}  // namespace
