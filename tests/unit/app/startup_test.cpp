#include <gtest/gtest.h>
#include <stdlib.h>

#include <vector>

#include "app/instance_guard.hpp"
#include "app/launch_options.hpp"
#include "app/rgba_image.hpp"
#include "assets.hpp"

namespace {

TEST(HiddenFlag, ExactArgumentAnywhere) {
  struct Case {
    std::vector<const char*> args;
    bool hidden;
  };
  const Case cases[] = {
      {{"korvane-client"}, false},
      {{"korvane-client", "--hidden"}, true},
      {{"korvane-client", "--other", "--hidden", "x"}, true},
      {{"--hidden"}, true},  // the program path takes part in the scan
      {{"korvane-client", "--Hidden"}, false},
      {{"korvane-client", "--hidden=1"}, false},
      {{"korvane-client", "-hidden"}, false},
      {{"korvane-client", " --hidden"}, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(app::has_hidden_flag(static_cast<int>(c.args.size()), c.args.data()), c.hidden)
        << c.args.back();
  }
}

TEST(InstanceGuard, SecondBindOfTheSamePortFailsUntilReleased) {
  // Port 0 would pick a new port each time; find a free one first.
  auto probe = app::InstanceGuard::acquire(0, "k");
  ASSERT_TRUE(probe);
  probe->release();
  uint16_t port = 0;
  std::optional<app::InstanceGuard> first;
  for (uint16_t p = 47400; p < 47500 && !first; ++p) {
    first = app::InstanceGuard::acquire(p, "k");
    if (first) port = p;
  }
  ASSERT_TRUE(first);
  EXPECT_FALSE(app::InstanceGuard::acquire(port, "k"));
  first->release();
  auto again = app::InstanceGuard::acquire(port, "k");
  EXPECT_TRUE(again);
}

TEST(InstanceGuard, PortFromTheEnvironment) {
  struct Case {
    const char* value;
    uint16_t port;
  };
  const Case cases[] = {{nullptr, 47315}, {"47999", 47999}, {"0", 47315},  {"65536", 47315},
                        {"12x", 47315},   {"", 47315},      {"-1", 47315}, {"1", 1}};
  for (const auto& c : cases) {
    if (c.value) {
      setenv("KORVANE_INSTANCE_PORT", c.value, 1);
    } else {
      unsetenv("KORVANE_INSTANCE_PORT");
    }
    EXPECT_EQ(app::instance_port(), c.port) << (c.value ? c.value : "(unset)");
  }
  unsetenv("KORVANE_INSTANCE_PORT");
}

TEST(WebViewDataDir, UnderTheConfigurationFolder) {
  EXPECT_EQ(app::webview_data_dir(std::filesystem::path("/home/u/.config"), "linux"),
            std::filesystem::path("/home/u/.config/KorvaneClient/WebView2"));
  EXPECT_EQ(
      app::webview_data_dir(std::filesystem::path("/Users/u/Library/Application Support"), "macos"),
      std::filesystem::path("/Users/u/Library/Application Support/KorvaneClient/WebView2"));
  EXPECT_EQ(
      app::webview_data_dir(std::nullopt, "windows"),
      std::filesystem::path("C:\\Users\\Public\\AppData\\Local") / "KorvaneClient" / "WebView2");
  // Elsewhere a Windows path would be a stray relative folder: the temporary folder stands in.
  setenv("TMPDIR", "/tmp/korvane-test-tmp", 1);
  EXPECT_EQ(app::webview_data_dir(std::nullopt, "linux"),
            std::filesystem::path("/tmp/korvane-test-tmp/KorvaneClient/WebView2"));
  unsetenv("TMPDIR");
}

TEST(EmbeddedIcons, DecodeToRgbaOfTheirSize) {
  struct Case {
    const char* name;
    uint32_t size;
  };
  for (const Case& c : {Case{"icons/app_icon.png", 256}, Case{"icons/tray_icon.png", 32}}) {
    auto image = app::decode_png_rgba(assets::get(c.name));
    ASSERT_TRUE(image) << c.name << ": " << image.error();
    EXPECT_EQ(image->width, c.size);
    EXPECT_EQ(image->height, c.size);
    EXPECT_EQ(image->pixels.size(), size_t{c.size} * c.size * 4);
  }
  EXPECT_FALSE(assets::get("icons/favicon.ico").empty());
}

TEST(EmbeddedIcons, GarbageIsAnError) {
  const unsigned char junk[] = {0x89, 'P', 'N', 'G', 0, 1, 2, 3};
  EXPECT_FALSE(app::decode_png_rgba(junk));
  EXPECT_FALSE(app::decode_png_rgba({}));
}

}  // namespace

TEST(WebViewReleaseDelay, SettingInWholeSecondsWithSixtyAsFallback) {
  struct Case {
    std::optional<std::string_view> setting;
    long seconds;
  };
  const Case cases[] = {
      {std::nullopt, 60}, {"", 60},      {"5", 5},    {"0", 0},
      {"86400", 86400},   {"86401", 60}, {"-1", 60},  {"1.5", 60},
      {" 5", 60},         {"5s", 60},    {"abc", 60}, {"99999999999999999999", 60},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(app::webview_release_delay_from(c.setting).count(), c.seconds)
        << (c.setting ? std::string(*c.setting) : "(unset)");
  }
}
