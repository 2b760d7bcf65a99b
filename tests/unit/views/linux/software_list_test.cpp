// The software list page: its rules as tables, and the page with a list source of the test's
// own (the cache read and the collection run on the blocking pool as in the client).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>

#include "support/linux/page_services.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_folder.hpp"
#include "unit/views/test_root.hpp"
#include "views/software_list.hpp"
#include "views/software_list_parts.hpp"
#include "views/software_list_rules.hpp"

namespace {

using inventory::SoftwareInfo;
using ui::testing::Harness;
using namespace views::software_list;
using namespace std::chrono_literals;

inventory::SoftwareList make_list(std::vector<SoftwareInfo> entries) {
  inventory::SoftwareList l;
  l.collected_at = "2026-01-02T10:20:30+08:00";
  l.os_type = "macos";
  l.software = std::move(entries);
  l.total_count = l.software.size();
  return l;
}

inventory::SoftwareList sample() {
  return make_list({
      {"zoom.us", "6.1.1", std::nullopt, std::nullopt, "/Applications/zoom.us.app"},
      {"Safari", "17.5", std::nullopt, std::nullopt, "/Applications/Safari.app"},
      {"Numbers", "14.0", "Apple", "2024-01-02", std::nullopt},
      {"Ärger Tool", "1.0.17", std::nullopt, std::nullopt, std::nullopt},
  });
}

TEST(SoftwareRules, SearchIgnoresCaseAndKeepsTheOrder) {
  auto list = sample();
  list.software.push_back(
      {"Ｍｉｃｒｏｓｏｆｔ Ｗｏｒｄ", "16.0", "ΣΟΦΊΑ Ltd", std::nullopt, std::nullopt});
  SearchIndex index(list);
  struct Case {
    const char* search;
    std::vector<std::size_t> found;
  };
  const Case cases[] = {
      {"", {0, 1, 2, 3, 4}},
      {"ZOOM", {0}},
      {"sAfArI", {1}},
      {"apple", {2}},
      {"1.", {0, 3}},
      {"17", {1, 3}},
      {"ärger", {3}},
      {"ÄRGER", {3}},
      {"ｍｉｃｒｏｓｏｆｔ", {4}},  // full-width Latin, either case
      {"ＭＩＣＲＯＳＯＦＴ ＷＯＲＤ", {4}},
      {"σοφία", {4}},  // the publisher, in Greek
      {"nothing here", {}},
      {"/applications", {}},  // the location is not searched
  };
  for (const auto& c : cases) EXPECT_EQ(index.filter(c.search), c.found) << c.search;
}

TEST(SoftwareRules, Texts) {
  EXPECT_EQ(summary_line(sample()),
            "作業系統: macos · 收集時間: 2026-01-02T10:20:30+08:00 · 共 4 個軟體");
  EXPECT_EQ(showing_text(0, 45), "顯示 0 / 45 個軟體");
  const std::pair<std::size_t, const char*> delays[] = {{0, "animation-delay: 0ms"},
                                                        {1, "animation-delay: 20ms"},
                                                        {19, "animation-delay: 380ms"},
                                                        {20, "animation-delay: 0ms"},
                                                        {44, "animation-delay: 80ms"}};
  for (const auto& [i, style] : delays)
    EXPECT_EQ(views::software_list::row_delay_style(i), style) << i;
}

struct SoftwarePage : ::testing::Test {
  test_support::PageServices s;
  std::unique_ptr<Harness> h;
  std::shared_ptr<views_test::Gate> load_gate = std::make_shared<views_test::Gate>();
  std::shared_ptr<std::atomic<int>> collects = std::make_shared<std::atomic<int>>(0);
  SoftwareSource source;
  std::atomic<bool> pending{false};

  void SetUp() override {
    s.sign_in();
    load_gate->open();
    source.load = [gate = load_gate]() -> SoftwareSource::Result {
      gate->wait();
      return tl::unexpected(std::string("緩存文件不存在"));
    };
    source.collect = [n = collects]() -> SoftwareSource::Result {
      ++*n;
      return sample();
    };
  }
  void TearDown() override {
    load_gate->open();
    if (h)
      views_test::run_until(
          *h, [&] { return !busy(); }, 2000ms);
    views_test::keep(std::move(h));
  }
  void open() {
    views_test::keep(std::move(h));
    auto make = [this](const std::string& path) -> std::unique_ptr<ui::Component> {
      if (path == "/software") return std::make_unique<SoftwareList>(s.services, source);
      return nullptr;
    };
    h = std::make_unique<Harness>(std::make_unique<views_test::Root>(make, "/software"),
                                  ui::ViewOptions{std::chrono::milliseconds(0)});
  }
  bool busy() { return h->by_text("收集中...") != nullptr; }
  void wait_idle() {
    ASSERT_TRUE(views_test::run_until(*h, [&] { return !busy(); }));
  }
  std::vector<std::string> names() {
    std::vector<std::string> out;
    for (const auto* r : ui::testing::find_all(
             h->tree(), [](const ui::Node& n) { return n.attr_value("data-row") != nullptr; }))
      out.push_back(r->children().at(0).children().at(0).inner_text());
    return out;
  }
  const ui::Node* footer() { return h->by_id(FOOTER_ID); }
};

TEST_F(SoftwarePage, FirstUseWithoutACacheThenCollect) {
  auto gate = std::make_shared<views_test::Gate>();
  load_gate = gate;
  source.load = [gate]() -> SoftwareSource::Result {
    gate->wait();
    return tl::unexpected(std::string("緩存文件不存在"));
  };
  open();
  h->run_until_idle(50ms);
  // While the cache is read the button is already busy and disabled.
  const ui::Node* button = h->by_id(COLLECT_BUTTON_ID);
  EXPECT_TRUE(button->attr_value("disabled"));
  EXPECT_TRUE(ui::testing::find_by_text(*button, "收集中..."));
  EXPECT_TRUE(h->by_text("正在載入軟體清單..."));
  EXPECT_EQ(h->by_id(SUMMARY_ID)->inner_text(), "檢視本機安裝的軟體資訊");
  EXPECT_FALSE(h->by_id(SEARCH_ID));
  gate->open();
  wait_idle();
  EXPECT_TRUE(h->by_text("載入失敗"));
  EXPECT_EQ(h->by_id("software-error")->inner_text(),
            "尚未收集軟體清單，管理員可透過後台觸發收集。(緩存文件不存在)");
  EXPECT_FALSE(h->by_id(COLLECT_BUTTON_ID)->attr_value("disabled"));

  h->click(h->by_id(COLLECT_BUTTON_ID));
  ASSERT_TRUE(views_test::run_until(*h, [&] { return !names().empty(); }));
  EXPECT_EQ(*collects, 1);
  EXPECT_EQ(names(), (std::vector<std::string>{"zoom.us", "Safari", "Numbers", "Ärger Tool"}));
  EXPECT_EQ(h->by_id(SUMMARY_ID)->inner_text(),
            "作業系統: macos · 收集時間: 2026-01-02T10:20:30+08:00 · 共 4 個軟體");
  EXPECT_EQ(*h->by_id(SEARCH_ID)->attr_value("placeholder"), "搜尋軟體名稱、版本或發行商...");
  EXPECT_FALSE(footer());
  EXPECT_FALSE(h->by_text("載入失敗"));
}

TEST_F(SoftwarePage, RowsShowLocationVersionAndDashes) {
  source.load = [] { return SoftwareSource::Result(sample()); };
  open();
  ASSERT_TRUE(views_test::run_until(*h, [&] { return names().size() == 4; }));
  const ui::Node* zoom = h->by_attr("data-row", "0");
  const ui::Node* location = ui::testing::find_by_attr(*zoom, "data-location", "");
  ASSERT_TRUE(location);
  EXPECT_EQ(*location->attr_value("title"), "/Applications/zoom.us.app");
  EXPECT_TRUE(location->has_class("truncate"));
  EXPECT_EQ(ui::testing::find_by_attr(*zoom, "data-version", "")->inner_text(), "6.1.1");
  EXPECT_EQ(zoom->children().at(2).inner_text(), "-");
  EXPECT_EQ(zoom->children().at(3).inner_text(), "-");
  const ui::Node* numbers = h->by_attr("data-row", "2");
  EXPECT_FALSE(ui::testing::find_by_attr(*numbers, "data-location", ""));
  EXPECT_EQ(numbers->children().at(2).inner_text(), "Apple");
  EXPECT_EQ(numbers->children().at(3).inner_text(), "2024-01-02");
  for (const char* column : {"軟體名稱", "版本", "發行商", "安裝日期"})
    EXPECT_TRUE(h->by_text(column)->has_class("sticky")) << column;
}

TEST_F(SoftwarePage, EveryCutTextCarriesItsFullTextAsTooltip) {
  source.load = [] { return SoftwareSource::Result(sample()); };
  open();
  ASSERT_TRUE(views_test::run_until(*h, [&] { return names().size() == 4; }));
  // Every cell text that may be cut with an ellipsis has its whole text as its tooltip; a dash
  // standing for a missing value is never cut and has none.
  struct Cut {
    const char* row;
    int column;
    const char* text;  // nullptr: the cell shows "-" and has no tooltip
  };
  for (const Cut& c :
       {Cut{"0", 0, "zoom.us"}, Cut{"0", 1, "6.1.1"}, Cut{"0", 2, nullptr}, Cut{"0", 3, nullptr},
        Cut{"2", 0, "Numbers"}, Cut{"2", 2, "Apple"}, Cut{"2", 3, "2024-01-02"}}) {
    const ui::Node* cell = &h->by_attr("data-row", c.row)->children().at(c.column);
    const ui::Node* cut = ui::testing::find(*cell, [](const ui::Node& n) {
      return n.has_class("truncate") && !n.attr_value("data-location");
    });
    ASSERT_TRUE(cut) << c.row << "/" << c.column;
    if (c.text) {
      ASSERT_TRUE(cut->attr_value("title")) << c.text;
      EXPECT_EQ(*cut->attr_value("title"), c.text);
      EXPECT_EQ(cut->inner_text(), c.text);
    } else {
      EXPECT_FALSE(cut->attr_value("title")) << c.row << "/" << c.column;
    }
  }
  // The list scrolls by keyboard too: its container takes focus.
  ASSERT_TRUE(h->by_id(SCROLL_ID)->attr_value("tabindex"));
  EXPECT_EQ(*h->by_id(SCROLL_ID)->attr_value("tabindex"), "0");
}

TEST_F(SoftwarePage, SearchFiltersAndTheFooterCountsWhatIsShown) {
  source.load = [] { return SoftwareSource::Result(sample()); };
  open();
  ASSERT_TRUE(views_test::run_until(*h, [&] { return names().size() == 4; }));
  h->input(h->by_id(SEARCH_ID), "ZOOM");
  h->run_until_idle();
  EXPECT_EQ(names(), (std::vector<std::string>{"zoom.us"}));
  EXPECT_EQ(footer()->inner_text(), "顯示 1 / 4 個軟體");
  EXPECT_EQ(*h->by_id(SEARCH_ID)->attr_value("value"), "ZOOM");
  h->input(h->by_id(SEARCH_ID), "no such app");
  h->run_until_idle();
  EXPECT_TRUE(names().empty());
  EXPECT_EQ(footer()->inner_text(), "顯示 0 / 4 個軟體");
  h->input(h->by_id(SEARCH_ID), "");
  h->run_until_idle();
  EXPECT_EQ(names().size(), 4u);
  EXPECT_FALSE(footer());
}

TEST_F(SoftwarePage, EmptyListAndCollectionFailures) {
  source.load = [] { return SoftwareSource::Result(make_list({})); };
  source.collect = []() -> SoftwareSource::Result { throw std::runtime_error("worker gone"); };
  open();
  wait_idle();
  EXPECT_TRUE(h->by_text("尚無軟體資料"));
  EXPECT_TRUE(h->by_text("📦"));
  h->click(h->by_id(COLLECT_BUTTON_ID));
  ASSERT_TRUE(views_test::run_until(*h, [&] { return h->by_id("software-error") != nullptr; }));
  EXPECT_EQ(h->by_id("software-error")->inner_text(), "執行失敗: worker gone");

  source.collect = [] {
    return SoftwareSource::Result(tl::unexpected(std::string("不支援的平台")));
  };
  open();
  wait_idle();
  h->click(h->by_id(COLLECT_BUTTON_ID));
  ASSERT_TRUE(views_test::run_until(*h, [&] { return h->by_id("software-error") != nullptr; }));
  EXPECT_EQ(h->by_id("software-error")->inner_text(), "收集失敗: 不支援的平台");
  // The list read before stays in the state but the error hides it.
  EXPECT_FALSE(h->by_text("尚無軟體資料"));
}

TEST_F(SoftwarePage, LongListsRenderOnlyTheRowsInView) {
  std::vector<SoftwareInfo> many;
  for (int i = 0; i < 2000; ++i)
    many.push_back({"App " + std::to_string(i), "1." + std::to_string(i), std::nullopt,
                    std::nullopt, "/Applications/App " + std::to_string(i) + ".app"});
  source.load = [many] { return SoftwareSource::Result(make_list(many)); };
  open();
  ASSERT_TRUE(views_test::run_until(*h, [&] { return !names().empty(); }));
  auto rows = names();
  EXPECT_LT(rows.size(), 60u);
  EXPECT_GT(rows.size(), 21u);
  // Row 21 starts its animation at 0 ms again.
  EXPECT_EQ(*h->by_attr("data-row", "20")->attr_value("style"), "animation-delay: 0ms");
  EXPECT_LT(h->html().size(), 60'000u);
  auto spacers = ui::testing::find_all(
      h->tree(), [](const ui::Node& n) { return n.attr_value("data-spacer") != nullptr; });
  ASSERT_EQ(spacers.size(), 1u);  // only after the window at the top

  // Scrolled to row 1000 in a 560 px high view: the rows around it, spacers on both sides.
  const int renders = int(h->view().render_count());
  ASSERT_TRUE(h->fire(h->by_id(SCROLL_ID), "scroll", std::to_string(1000 * ROW_HEIGHT) + ",560"));
  h->run_until_idle();
  EXPECT_GT(int(h->view().render_count()), renders);
  EXPECT_TRUE(h->by_attr("data-row", "1000"));
  EXPECT_FALSE(h->by_attr("data-row", "20"));
  EXPECT_EQ(ui::testing::find_all(
                h->tree(), [](const ui::Node& n) { return n.attr_value("data-spacer") != nullptr; })
                .size(),
            2u);
  // A scroll within the same row renders nothing new.
  const int after = int(h->view().render_count());
  ASSERT_TRUE(
      h->fire(h->by_id(SCROLL_ID), "scroll", std::to_string(1000 * ROW_HEIGHT + 10) + ",560"));
  h->run_until_idle();
  EXPECT_EQ(int(h->view().render_count()), after);

  // A search that shortens the list shows its last rows, not an empty window.
  h->input(h->by_id(SEARCH_ID), "app 19");
  h->run_until_idle();
  EXPECT_EQ(footer()->inner_text(), "顯示 111 / 2000 個軟體");
  EXPECT_FALSE(names().empty());
}

// A search stays while a new list of another length arrives: it is applied to the new list, not
// to the indices of the old one (rows would be missing, or read past the end).
TEST_F(SoftwarePage, ASearchAppliesToANewListOfAnotherLength) {
  source.load = [] { return SoftwareSource::Result(sample()); };
  auto next = std::make_shared<std::vector<inventory::SoftwareList>>();
  next->push_back(make_list({{"Slack", "4.3", std::nullopt, std::nullopt, std::nullopt},
                             {"Zoom", "6.1", std::nullopt, std::nullopt, std::nullopt},
                             {"Notes", "4.9", std::nullopt, std::nullopt, std::nullopt},
                             {"Terminal", "2.14", std::nullopt, std::nullopt, std::nullopt},
                             {"Music", "1.4", std::nullopt, std::nullopt, std::nullopt},
                             {"Books", "6.0", std::nullopt, std::nullopt, std::nullopt}}));
  next->push_back(make_list({{"Xcode", "15.4", std::nullopt, std::nullopt, std::nullopt},
                             {"Keynote", "14.0", std::nullopt, std::nullopt, std::nullopt}}));
  source.collect = [next]() -> SoftwareSource::Result {
    auto list = next->front();
    next->erase(next->begin());
    return list;
  };
  open();
  ASSERT_TRUE(views_test::run_until(*h, [&] { return names().size() == 4; }));
  h->input(h->by_id(SEARCH_ID), "S");
  h->run_until_idle();
  EXPECT_EQ(names(), (std::vector<std::string>{"zoom.us", "Safari", "Numbers"}));

  struct Step {
    std::vector<std::string> names;
    const char* footer;
  };
  const Step steps[] = {
      {{"Slack", "Notes", "Music", "Books"}, "顯示 4 / 6 個軟體"},  // longer
      {{}, "顯示 0 / 2 個軟體"},                                    // shorter
  };
  for (const Step& step : steps) {
    h->click(h->by_id(COLLECT_BUTTON_ID));
    ASSERT_TRUE(views_test::run_until(
        *h, [&] { return footer() && footer()->inner_text() == step.footer; }))
        << step.footer << " / " << (footer() ? footer()->inner_text() : "<no footer>");
    EXPECT_EQ(names(), step.names) << step.footer;
    const ui::Node* field = h->by_id(SEARCH_ID);
    ASSERT_TRUE(field && field->attr_value("value"));
    EXPECT_EQ(*field->attr_value("value"), "S");
  }
}

// The page over the real cache file: a malformed file shows the load failure with the parser's
// text, and no table.
TEST_F(SoftwarePage, AMalformedCacheFileShowsTheParseFailure) {
  test_support::TempFolder config;
  test_support::ScopedEnv env("XDG_CONFIG_HOME", config.path().string());
  std::filesystem::create_directories(config.path() / "korvane_client");
  std::ofstream(config.path() / "korvane_client" / "software_list.json") << "{\"software\": [";
  views_test::keep(std::move(h));
  auto make = [this](const std::string& path) -> std::unique_ptr<ui::Component> {
    if (path == "/software") return std::make_unique<SoftwareList>(s.services);
    return nullptr;
  };
  h = std::make_unique<Harness>(std::make_unique<views_test::Root>(make, "/software"),
                                ui::ViewOptions{std::chrono::milliseconds(0)});
  ASSERT_TRUE(views_test::run_until(*h, [&] { return h->by_id("software-error") != nullptr; }));
  const std::string error = h->by_id("software-error")->inner_text();
  const std::string prefix = "尚未收集軟體清單，管理員可透過後台觸發收集。(解析 JSON 失敗: ";
  EXPECT_EQ(error.rfind(prefix, 0), 0u) << error;
  EXPECT_GT(error.size(), prefix.size() + 1) << error;  // the parser's own words follow
  EXPECT_EQ(error.back(), ')') << error;
  EXPECT_TRUE(h->by_text("載入失敗"));
  EXPECT_TRUE(names().empty());
  EXPECT_FALSE(h->by_id(SEARCH_ID));
}

TEST_F(SoftwarePage, WithoutASessionItOnlyRedirects) {
  ASSERT_TRUE(s.session->clear());
  std::atomic<int> loads{0};
  source.load = [&loads] {
    ++loads;
    return SoftwareSource::Result(sample());
  };
  open();
  h->run_until_idle();
  EXPECT_EQ(views_test::router_of(*h).current_path(), "/login");
  EXPECT_EQ(loads, 0);
}

}  // namespace
