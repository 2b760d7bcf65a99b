// The toolbox page: the support rule, the result colour, the catalogue's Windows card on this
// system, and a supported tool without a runner.
#include <gtest/gtest.h>

#include "support/linux/page_services.hpp"
#include "unit/views/test_root.hpp"
#include "views/sidebar.hpp"
#include "views/toolbox.hpp"
#include "views/toolbox_parts.hpp"

namespace {

using ui::testing::Harness;
using views::toolbox::Toolbox;
using views::toolbox::ToolboxOptions;
using views::toolbox::ToolItem;

TEST(ToolboxRules, SupportIsAnExactMatchAndSuccessReadsGreen) {
  struct Support {
    const char* os;
    const char* platform;
    bool supported;
  };
  for (const Support& c : {Support{"windows", "macos", false}, Support{"macos", "macos", true},
                           Support{"MacOS", "macos", false}, Support{"linux", "linux", true},
                           Support{"", "linux", false}, Support{"*", "linux", false}}) {
    ToolItem tool{"t", "n", "d", "i", c.os};
    EXPECT_EQ(views::toolbox::is_supported(tool, c.platform), c.supported) << c.os;
  }
  struct Colour {
    const char* text;
    bool green;
  };
  for (const Colour& c :
       {Colour{"成功", true}, Colour{"修復已完成：成功", true}, Colour{"✅ 完成", true},
        Colour{"執行失敗: 未知的工具", false}, Colour{"", false}}) {
    EXPECT_EQ(views::toolbox::is_success_text(c.text), c.green) << c.text;
  }
  EXPECT_EQ(views::toolbox::run_tool("fix_smb").error(), "不支援的平台");
  EXPECT_EQ(views::toolbox::run_tool("other").error(), "未知的工具");
}

struct ToolboxPageTest : ::testing::Test {
  test_support::PageServices s;
  std::unique_ptr<Harness> h;
  void TearDown() override { views_test::keep(std::move(h)); }
  void open(ToolboxOptions options) {
    s.sign_in();
    auto make = [this, options](const std::string& path) -> std::unique_ptr<ui::Component> {
      if (path == "/toolbox") return std::make_unique<Toolbox>(s.services, options);
      return nullptr;
    };
    h = std::make_unique<Harness>(std::make_unique<views_test::Root>(make, "/toolbox"),
                                  ui::ViewOptions{std::chrono::milliseconds(0)});
    h->run_until_idle();
  }
};

TEST_F(ToolboxPageTest, TheWindowsToolIsGreyedHere) {
  ToolboxOptions options;
  options.platform = "macos";
  open(options);
  EXPECT_TRUE(h->by_text("系統工具箱"));
  EXPECT_TRUE(h->by_text("Windows 工具"));
  const ui::Node* section = h->by_attr("data-section", "Windows 工具");
  ASSERT_TRUE(section);
  EXPECT_EQ(*section->attr_value("style"), "animation-delay: 100ms");
  const ui::Node* card = h->by_id(views::toolbox::tool_card_id("fix_smb"));
  ASSERT_TRUE(card);
  EXPECT_TRUE(card->attr_value("disabled"));
  EXPECT_TRUE(card->has_class("opacity-60"));
  EXPECT_TRUE(card->has_class("cursor-not-allowed"));
  EXPECT_TRUE(ui::testing::find_by_text(*card, "不支援當前系統"));
  EXPECT_TRUE(ui::testing::find_by_text(*card, "修復 WIN10/WIN11 網路芳鄰"));
}

TEST_F(ToolboxPageTest, ASupportedToolWithoutARunnerFailsInRed) {
  views_test::Gate gate;
  ToolboxOptions options;
  options.platform = "macos";
  options.sections[0].tools.push_back(ToolItem{"flush_dns", "清除 DNS", "d", "🧹", "macos"});
  options.runner = [&gate](const std::string& id) {
    gate.wait();
    return views::toolbox::run_tool(id);
  };
  open(options);
  const ui::Node* card = h->by_id(views::toolbox::tool_card_id("flush_dns"));
  ASSERT_TRUE(card);
  EXPECT_FALSE(card->attr_value("disabled"));
  EXPECT_FALSE(ui::testing::find_by_text(*card, "不支援當前系統"));
  ASSERT_TRUE(h->click(card));
  h->run_until_idle();
  card = h->by_id(views::toolbox::tool_card_id("flush_dns"));
  EXPECT_TRUE(ui::testing::find_by_text(*card, "執行中..."));
  EXPECT_TRUE(card->attr_value("disabled"));
  gate.open();
  ASSERT_TRUE(views_test::run_until(*h, [&] { return h->by_attr("data-result", "failure"); }));
  const ui::Node* result = h->by_attr("data-result", "failure");
  EXPECT_EQ(result->inner_text(), "執行失敗: 未知的工具");
  EXPECT_TRUE(result->has_class("text-red-300"));
  EXPECT_FALSE(h->by_text("執行中..."));
  // Escape closes the result box; the card stays as it is.
  ASSERT_TRUE(h->fire(result, "escape"));
  h->run_until_idle();
  EXPECT_FALSE(h->by_attr("data-result", "failure"));
  EXPECT_TRUE(h->by_id(views::toolbox::tool_card_id("flush_dns")));
}

TEST_F(ToolboxPageTest, EveryCardNameTurnsBlueUnderThePointer) {
  ToolboxOptions options;
  options.platform = "macos";
  options.sections[0].tools.push_back(ToolItem{"flush_dns", "清除 DNS", "d", "🧹", "macos"});
  open(options);
  for (const char* id : {"fix_smb", "flush_dns"}) {
    const ui::Node* card = h->by_id(views::toolbox::tool_card_id(id));
    ASSERT_TRUE(card) << id;
    const ui::Node* name = ui::testing::find_by_tag(*card, "h3");
    ASSERT_TRUE(name) << id;
    EXPECT_TRUE(name->has_class("group-hover:text-blue-400")) << id;
  }
}

// The toolbox's sign-out also closes the push connection; another page's sign-out leaves that to
// the service client.
TEST_F(ToolboxPageTest, SignOutDisconnectsThePushClient) {
  push::MqttClient& mqtt = s.mqtt.get_or_init();
  const uint64_t before = mqtt.connection_id();
  open(ToolboxOptions{});
  ASSERT_TRUE(h->click(h->by_id(views::LOGOUT_BUTTON_ID)));
  ASSERT_TRUE(views_test::run_until(
      *h, [&] { return views_test::router_of(*h).current_path() == "/login"; }));
  EXPECT_NE(mqtt.connection_id(), before);
  EXPECT_FALSE(mqtt.connected());
}

}  // namespace
