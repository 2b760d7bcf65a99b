#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "support/ui_testing.hpp"
#include "ui/event.hpp"

namespace {

using namespace std::chrono_literals;
using ui::testing::Harness;

class Counter : public ui::Component {
 public:
  ui::Node render() override {
    ++renders;
    return ui::div().add(
        ui::span().id("count").text(std::to_string(*count)),
        ui::button().id("inc").title("加一").on("click", [this] { count.set(*count + 1); }),
        ui::button().id("many").on("click",
                                   [this] {
                                     for (int i = 0; i < 1000; ++i) count.set(*count + 1);
                                   }),
        ui::input()
            .id("name")
            .attr("value", *name)
            .on("input", [this](const ui::PageEvent& e) { name.set(e.value); }),
        ui::form().id("f").on(
            "submit", [this](const ui::PageEvent& e) { name.set(ui::form_field(e, "who")); }),
        ui::div()
            .id("bar")
            .on("mousedown", [this] { window_command(ui::WindowCommand::StartDrag); })
            .add(ui::div()
                     .id("strip")
                     .stop("mousedown")
                     .add(ui::button().id("close").on(
                         "click", [this] { window_command(ui::WindowCommand::Hide); }))));
  }
  ui::State<int> count{*this, 0};
  ui::State<std::string> name{*this, ""};
  int renders = 0;
};

TEST(View, FirstRenderIsPresented) {
  Harness h(std::make_unique<Counter>());
  ASSERT_EQ(h.surface().bodies.size(), 1u);
  EXPECT_NE(h.surface().bodies[0].find("<span id=\"count\">0</span>"), std::string::npos);
  EXPECT_NE(h.html().find("data-on-click=\"h0\""), std::string::npos);
}

TEST(View, EventsReachTheirHandlers) {
  Harness h(std::make_unique<Counter>());
  EXPECT_TRUE(h.click(h.by_id("inc")));
  h.run_until_idle();
  EXPECT_EQ(h.by_id("count")->inner_text(), "1");
  EXPECT_TRUE(h.input(h.by_id("name"), "<b>bold</b>"));
  h.run_until_idle();
  EXPECT_EQ(*h.by_id("name")->attr_value("value"), "<b>bold</b>");
  EXPECT_NE(h.html().find("value=\"&lt;b&gt;bold&lt;/b&gt;\""), std::string::npos);
  EXPECT_TRUE(h.submit(h.by_id("f"), {{"who", "alice"}}));
  h.run_until_idle();
  EXPECT_EQ(h.root<Counter>().name.get(), "alice");
}

TEST(View, MousedownStopsAtMarkedElementsAndWindowCommandsReachTheSurface) {
  Harness h(std::make_unique<Counter>());
  EXPECT_TRUE(h.mousedown(h.by_id("bar")));
  EXPECT_FALSE(h.mousedown(h.by_id("close")));  // the strip stops the search
  EXPECT_TRUE(h.click(h.by_id("close")));
  EXPECT_EQ(h.surface().commands, (std::vector<ui::WindowCommand>{ui::WindowCommand::StartDrag,
                                                                  ui::WindowCommand::Hide}));
}

TEST(View, UnknownStaleOrMistypedEventsAreIgnored) {
  Harness h(std::make_unique<Counter>());
  for (ui::PageEvent ev : {ui::PageEvent{"h999", "click"}, ui::PageEvent{"x", "click"},
                           ui::PageEvent{"h0", "submit"}, ui::PageEvent{"", ""}}) {
    h.view().dispatch(ev);
  }
  h.run_until_idle();
  EXPECT_EQ(h.root<Counter>().count.get(), 0);
}

TEST(View, ManyChangesInOneHandlerGiveOneRender) {
  Harness h(std::make_unique<Counter>(), ui::ViewOptions{0ms});
  auto before = h.view().render_count();
  h.click(h.by_id("many"));
  h.run_until_idle();
  EXPECT_EQ(h.view().render_count(), before + 1);
  EXPECT_EQ(h.by_id("count")->inner_text(), "1000");
}

TEST(View, ChangesWithinAFrameAreCoalesced) {
  // With a frame far longer than the test, every change after a render waits for the same
  // frame: however many there are, at most one render is pending.
  Harness h(std::make_unique<Counter>(), ui::ViewOptions{std::chrono::hours(1)});
  auto& root = h.root<Counter>();
  for (int i = 0; i < 200; ++i) {
    boost::asio::post(h.context(), [&root] { root.count.set(*root.count + 1); });
    h.poll();
  }
  EXPECT_EQ(h.view().render_count(), 1u);
  EXPECT_TRUE(h.view().dirty());
  h.render();
  EXPECT_EQ(h.by_id("count")->inner_text(), "200");
  EXPECT_EQ(h.view().render_count(), 2u);
}

// A list of keyed rows with a delete button each, under a field that never moves.
class Rows : public ui::Component {
 public:
  ui::Node render() override {
    ui::Node list = ui::div().id("rows");
    for (const auto& r : *rows) {
      list.add(ui::div().key(r).add(ui::button().on("click", [this, r] {
        deleted.push_back(r);
        rows.update([&](auto& v) { std::erase(v, r); });
      })));
    }
    return ui::div().add(
        ui::input().id("filter").on("input", [this](const ui::PageEvent& e) { filter = e.value; }),
        std::move(list));
  }
  ui::State<std::vector<std::string>> rows{*this, {"a", "b", "c"}};
  std::vector<std::string> deleted;
  std::string filter;
};

TEST(View, AnEventFromAnOlderRenderNeverReachesTheRowThatMovedIntoItsPlace) {
  Harness h(std::make_unique<Rows>());
  auto& page = h.root<Rows>();
  const std::uint64_t first = h.view().presented_render();
  EXPECT_NE(h.surface().bodies.at(0).find("data-render=\"" + std::to_string(first) + "\""),
            std::string::npos);
  // h0 is the field, h1..h3 the rows' buttons. Row "a" goes away in a later render.
  h.view().dispatch({"h1", "click", "", false, first});
  h.run_until_idle();
  ASSERT_EQ(page.deleted, std::vector<std::string>{"a"});
  const std::uint64_t second = h.view().presented_render();
  ASSERT_GT(second, first);

  struct Case {
    const char* what;
    ui::PageEvent event;
    std::vector<std::string> deleted_after;
  };
  const Case cases[] = {
      // Sent for "a" before the page showed its removal: h1 is now "b"'s button. Dropped.
      {"older render, handler moved", {"h1", "click", "", false, first}, {"a"}},
      // An event of a render long gone (or never made) is dropped as well.
      {"unknown render", {"h1", "click", "", false, second + 5}, {"a"}},
      // "c" was h3 and is h2 now; h2 of the first render was "b": dropped.
      {"older render, other row", {"h2", "click", "", false, first}, {"a"}},
      // Of the current render: "b".
      {"current render", {"h1", "click", "", false, second}, {"a", "b"}},
      // Not stamped (a replayed id, another sender): it cannot be placed, so it is dropped.
      {"no render given", {"h1", "click", "", false, 0}, {"a", "b"}},
  };
  for (const auto& c : cases) {
    h.view().dispatch(c.event);
    h.run_until_idle();
    EXPECT_EQ(page.deleted, c.deleted_after) << c.what;
  }
  // The field kept its place and scope through every render: its older events still count.
  h.view().dispatch({"h0", "input", "typed", false, first});
  EXPECT_EQ(page.filter, "typed");
}

// A component that changes its own state whenever it renders.
class Restless : public ui::Component {
 public:
  ui::Node render() override {
    ++renders;
    n.set(*n + 1);
    return ui::span().text(std::to_string(*n));
  }
  ui::State<int> n{*this, 0};
  int renders = 0;
};

TEST(View, SettlingTheFirstBodyStopsAfterAFewPasses) {
  Harness h(std::make_unique<Restless>());
  EXPECT_EQ(h.root<Restless>().renders, 4);
  ASSERT_EQ(h.surface().bodies.size(), 1u);
  EXPECT_NE(h.surface().bodies[0].find("<span>4</span>"), std::string::npos);
}

TEST(View, UnchangedBodyIsNotPresentedAgain) {
  Harness h(std::make_unique<Counter>());
  h.render();
  h.render();
  EXPECT_EQ(h.surface().bodies.size(), 1u);
}

ui::PageEvent typed(std::string value, std::uint64_t render, std::string page, std::uint64_t seq) {
  ui::PageEvent e{"h2", "input", std::move(value), false, render};
  e.page = std::move(page);
  e.seq = seq;
  return e;
}

// Typing re-renders the field for every keystroke while its handlers stay the same: however many
// renders a burst makes, every keystroke of it counts, and each render says which of the page's
// events it had handled, also when only that changed.
TEST(View, EveryKeystrokeOfABurstCountsAndEachRenderSaysWhatItHadHandled) {
  Harness h(std::make_unique<Counter>());
  auto& page = h.root<Counter>();
  const std::uint64_t first = h.view().presented_render();
  std::string text;
  for (int i = 1; i <= 40; ++i) {
    text += static_cast<char>('a' + i % 26);
    // Every keystroke sent from the render the page showed when the burst began.
    h.view().dispatch(typed(text, first, "pagea", static_cast<std::uint64_t>(i)));
    h.render();
  }
  EXPECT_EQ(*page.name, text);
  EXPECT_GT(h.view().presented_render(), first + 8);
  EXPECT_NE(h.surface().bodies.back().find("data-seen=\"pagea:40\""), std::string::npos);

  // An event that changes nothing on the page still gets its render out, with the new stamp.
  const std::size_t shown = h.surface().bodies.size();
  h.view().dispatch(typed(text, h.view().presented_render(), "pagea", 41));
  h.view().invalidate();
  h.render();
  ASSERT_EQ(h.surface().bodies.size(), shown + 1);
  EXPECT_NE(h.surface().bodies.back().find("data-seen=\"pagea:41\""), std::string::npos);

  // Another document of the same app (reloaded, made again) counts from its own start.
  h.view().dispatch(typed(text + "!", h.view().presented_render(), "pageb", 1));
  h.render();
  EXPECT_NE(h.surface().bodies.back().find("data-seen=\"pageb:1\""), std::string::npos);
}

}  // namespace
