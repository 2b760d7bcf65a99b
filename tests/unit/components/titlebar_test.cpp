#include "components/titlebar.hpp"

#include <gtest/gtest.h>

#include "support/ui_testing.hpp"

namespace {

using components::titlebar::TitleBar;
using ui::WindowCommand;

class BarOnly : public ui::Component {
 public:
  ui::Node render() override { return TitleBar(*this).render(); }
};

class TitleBarTest : public ::testing::Test {
 protected:
  TitleBarTest() : h(std::make_unique<BarOnly>()) { h.render(); }
  ui::testing::Harness h;
};

TEST_F(TitleBarTest, CaptionAndThreeButtonsWithTooltips) {
  const ui::Node* caption = h.by_text("Korvane資訊客戶端");
  ASSERT_NE(caption, nullptr);
  struct Case {
    const char* id;
    const char* tooltip;
  };
  const Case cases[] = {{"titlebar-minimize", "縮小"},
                        {"titlebar-maximize", "最大化"},
                        {"titlebar-close", "關閉到系統托盤"}};
  const ui::Node* strip = h.by_id("titlebar-buttons");
  ASSERT_NE(strip, nullptr);
  ASSERT_EQ(strip->children().size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    const ui::Node& button = strip->children()[i];
    EXPECT_EQ(button.tag(), "button");
    ASSERT_NE(button.attr_value("id"), nullptr);
    EXPECT_EQ(*button.attr_value("id"), cases[i].id);
    ASSERT_NE(button.attr_value("title"), nullptr);
    EXPECT_EQ(*button.attr_value("title"), cases[i].tooltip);
    // The tooltip reaches the page as the title attribute.
    EXPECT_NE(h.html().find(std::string("title=\"") + cases[i].tooltip + "\""), std::string::npos);
  }
  const ui::Node* bar = h.by_id("titlebar");
  ASSERT_NE(bar, nullptr);
  EXPECT_TRUE(bar->has_class("h-[46px]"));
  EXPECT_TRUE(bar->has_class("select-none"));
  EXPECT_TRUE(bar->has_class("shrink-0"));
  EXPECT_TRUE(h.by_id("titlebar-close")->has_class("hover:bg-red-600"));
}

TEST_F(TitleBarTest, ButtonsSendTheirWindowCommands) {
  struct Case {
    const char* id;
    WindowCommand command;
  };
  const Case cases[] = {{"titlebar-minimize", WindowCommand::Minimize},
                        {"titlebar-maximize", WindowCommand::ToggleMaximize},
                        {"titlebar-close", WindowCommand::Hide}};
  for (const auto& c : cases) {
    h.surface().commands.clear();
    ASSERT_TRUE(h.click(h.by_id(c.id))) << c.id;
    h.run_until_idle();
    EXPECT_EQ(h.surface().commands, std::vector<WindowCommand>{c.command}) << c.id;
  }
}

TEST_F(TitleBarTest, PressOnTheCaptionOrBarDragsButNotOnTheButtons) {
  h.surface().commands.clear();
  ASSERT_TRUE(h.mousedown(h.by_text("Korvane資訊客戶端")));
  ASSERT_TRUE(h.mousedown(h.by_id("titlebar")));
  EXPECT_EQ(h.surface().commands,
            (std::vector<WindowCommand>{WindowCommand::StartDrag, WindowCommand::StartDrag}));

  h.surface().commands.clear();
  for (const char* id :
       {"titlebar-buttons", "titlebar-minimize", "titlebar-maximize", "titlebar-close"}) {
    EXPECT_FALSE(h.mousedown(h.by_id(id))) << id;
  }
  EXPECT_TRUE(h.surface().commands.empty());
  // The stop reaches the page too, so the page runtime ends its search at the strip.
  EXPECT_NE(h.html().find("data-stop=\"mousedown\""), std::string::npos);
}

}  // namespace
