// The XDG autostart entry: written once per user account with the marker rule, an entry already
// present left alone, the executable's path quoted for the Exec key.
#include <gtest/gtest.h>

#include <sys/stat.h>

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

// A client run once from a folder others can write (inside the shared temporary folder): had it
// named itself, another account could put a program of that name there, removed as a reboot
// does, and it would run as this user at the next login. Nothing is written or marked, so that
// a start from a safe place still sets the entry up.
TEST(Autostart, NoEntryForAnExecutableOthersCouldReplace) {
  AutostartFolders s;
  const fs::path shared = s.dir.path() / "shared";
  fs::create_directories(shared);
  ::chmod(shared.c_str(), 01777);
  app::setup_autostart_once(s.options((shared / "build" / "korvane-client").string()));
  EXPECT_FALSE(fs::exists(s.entry()));
  EXPECT_FALSE(fs::exists(s.marker()));

  app::setup_autostart_once(s.options());
  EXPECT_NE(read(s.entry()).find("\nExec=\"/usr/bin/korvane-client\" --hidden\n"),
            std::string::npos);
  EXPECT_EQ(read(s.marker()), "configured");
}

// An entry already there, marked, at a later start: ours follows the running executable and
// never names a place others can write; a package's or the user's own stays as it is.
TEST(Autostart, OurEntryFollowsTheExecutableOthersAreLeft) {
  const std::string safe = "/usr/bin/korvane-client";
  const std::string moved = "/opt/korvane-old/korvane-client";
  struct Case {
    const char* what;
    std::string entry;                 // what is there, with {shared} for the shared folder
    std::string running;               // the running executable, with {shared}
    std::optional<std::string> after;  // the entry afterwards; none: removed
  } cases[] = {
      {"ours naming a shared folder, run from a safe place",
       *app::autostart_entry("{shared}/build/korvane-client"), safe, *app::autostart_entry(safe)},
      {"ours naming a shared folder, run from there again",
       *app::autostart_entry("{shared}/build/korvane-client"), "{shared}/build/korvane-client",
       std::nullopt},
      {"ours naming a shared folder, run from a shared folder again",
       *app::autostart_entry("{shared}/build/korvane-client"), "{shared}/other/korvane-client",
       std::nullopt},
      {"ours naming another safe place", *app::autostart_entry(moved), safe,
       *app::autostart_entry(safe)},
      {"ours naming a safe place, run from a shared folder", *app::autostart_entry(safe),
       "{shared}/build/korvane-client", *app::autostart_entry(safe)},
      {"ours naming this executable", *app::autostart_entry(safe), safe,
       *app::autostart_entry(safe)},
      {"the user's own, edited", *app::autostart_entry("{shared}/k") + "X-Mine=1\n", safe,
       *app::autostart_entry("{shared}/k") + "X-Mine=1\n"},
      {"a package's", "[Desktop Entry]\nType=Application\nExec=korvane-client --hidden\n", safe,
       "[Desktop Entry]\nType=Application\nExec=korvane-client --hidden\n"},
  };
  for (const auto& c : cases) {
    AutostartFolders s;
    const fs::path shared = s.dir.path() / "shared";
    fs::create_directories(shared);
    ::chmod(shared.c_str(), 01777);
    auto with_shared = [&](std::string text) {
      for (size_t at; (at = text.find("{shared}")) != std::string::npos;)
        text.replace(at, 8, shared.string());
      return text;
    };
    write(s.entry(), with_shared(c.entry));
    write(s.marker(), "configured");
    app::setup_autostart_once(s.options(with_shared(c.running)));
    if (c.after)
      EXPECT_EQ(read(s.entry()), with_shared(*c.after)) << c.what;
    else
      EXPECT_FALSE(fs::exists(s.entry())) << c.what;
  }
}

TEST(Autostart, OurEntryIsKnownByItsWholeText) {
  for (const char* path : {"/usr/bin/korvane-client", "/home/u/My Apps/korvane-client",
                           "/opt/100%/k", "/opt/$HOME/`x`/\"q\"", "/opt/back\\slash"}) {
    auto entry = app::autostart_entry(path);
    ASSERT_TRUE(entry);
    EXPECT_EQ(app::our_entry_executable(*entry), std::optional<fs::path>(path)) << path;
    EXPECT_FALSE(app::our_entry_executable("#\n" + *entry)) << path;
    EXPECT_FALSE(app::our_entry_executable(*entry + "Hidden=true\n")) << path;
  }
  EXPECT_FALSE(app::our_entry_executable(""));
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
