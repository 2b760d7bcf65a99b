#include <gtest/gtest.h>

#include "ui/node.hpp"

namespace {

using ui::Node;

const std::string kHostile = "<script>alert(\"x\")</script> & 'quoted' \"double\"";

TEST(NodeEscaping, TextAndAttributesNeverBecomeMarkup) {
  struct Case {
    const char* name;
    Node node;
    std::string expected;
  };
  Case cases[] = {
      {"text", ui::p().text(kHostile),
       "<p>&lt;script&gt;alert(&quot;x&quot;)&lt;/script&gt; &amp; &#39;quoted&#39; "
       "&quot;double&quot;</p>"},
      {"attribute", ui::div().attr("title", kHostile),
       "<div title=\"&lt;script&gt;alert(&quot;x&quot;)&lt;/script&gt; &amp; &#39;quoted&#39; "
       "&quot;double&quot;\"></div>"},
      {"class", ui::div().cls("a\" onclick=\"x"), "<div class=\"a&quot; onclick=&quot;x\"></div>"},
      {"input value", ui::input().attr("value", "\"><img src=x onerror=alert(1)>"),
       "<input value=\"&quot;&gt;&lt;img src=x onerror=alert(1)&gt;\">"},
      {"amp entity stays text", ui::span().text("&amp;"), "<span>&amp;amp;</span>"},
  };
  for (const auto& c : cases) EXPECT_EQ(ui::to_html(c.node), c.expected) << c.name;
}

TEST(NodeEscaping, ScriptCannotBeInjectedThroughNamesOrUrls) {
  // Inline handlers and odd attribute names are dropped; script addresses are neutralised.
  Node n = ui::a()
               .attr("onclick", "alert(1)")
               .attr("ONMOUSEOVER", "alert(1)")
               .attr("x y", "1")
               .attr("href", " JavaScript:alert(1)")
               .text("link");
  EXPECT_EQ(ui::to_html(n), "<a href=\"about:blank\">link</a>");
  EXPECT_EQ(ui::to_html(ui::a().attr("href", "mailto:support@example.com")),
            "<a href=\"mailto:support@example.com\"></a>");
  EXPECT_EQ(ui::to_html(ui::img().attr("src", "/assets/images/logo.png").attr("alt", "")),
            "<img src=\"/assets/images/logo.png\" alt=\"\">");
}

// Only https, mailto and relative addresses survive; everything else becomes a blank address.
TEST(NodeEscaping, UrlAttributesKeepOnlyHttpsMailtoAndRelative) {
  struct Case {
    const char* url;
    bool kept;
  };
  for (auto c : {Case{"https://example.com/a", true}, Case{"HTTPS://example.com", true},
                 Case{"mailto:support@example.com", true}, Case{"/assets/images/logo.png", true},
                 Case{"page?x=1:2", true}, Case{"#top", true}, Case{"a/b:c", true},
                 Case{"http://example.com/", false}, Case{"data:text/html,<script>", false},
                 Case{"file:///etc/passwd", false}, Case{"java\tscript:alert(1)", false},
                 Case{"\x01 javascript:alert(1)", false}, Case{"vbscript:x", false},
                 Case{"blob:https://x/1", false}, Case{"//evil.example/x", false},
                 Case{"\\\\evil.example/x", false}, Case{"ftp://example.com", false}}) {
    std::string html = ui::to_html(ui::a().attr("href", c.url));
    EXPECT_EQ(html == "<a href=\"about:blank\"></a>", !c.kept) << c.url << " -> " << html;
  }
}

TEST(NodeEscaping, RawOnlyThroughTheAssetBuilder) {
  EXPECT_EQ(ui::to_html(ui::div().add(ui::raw_asset("<svg></svg>"))), "<div><svg></svg></div>");
}

TEST(NodeBuild, StructureFlagsFragmentsAndVoidElements) {
  Node n = ui::form().add(
      ui::input().id("username").attr("type", "text").flag("required").flag("disabled", false),
      ui::when(false, ui::span().text("hidden")),
      ui::fragment(ui::br(), ui::text("a"), ui::text("b")),
      ui::each(std::vector<int>{1, 2}, [](int i) { return ui::li().text(std::to_string(i)); }));
  EXPECT_EQ(
      ui::to_html(n),
      "<form><input id=\"username\" type=\"text\" required><br>ab<li>1</li><li>2</li></form>");
  EXPECT_EQ(n.inner_text(), "ab12");
}

TEST(NodeBuild, ClassesAccumulateAndAttributesReplace) {
  Node n = ui::div().cls("a b").cls_if(false, "c").cls_if(true, "d").attr("id", "x").id("y");
  EXPECT_TRUE(n.has_class("b"));
  EXPECT_FALSE(n.has_class("c"));
  EXPECT_EQ(ui::to_html(n), "<div id=\"y\" class=\"a b d\"></div>");
}

TEST(NodeHandlers, NumberedInDocumentOrderAndWrittenAsDataAttributes) {
  int clicks = 0;
  Node n = ui::div().add(ui::button().on("click", [&] { ++clicks; }),
                         ui::form()
                             .on("submit", [&](const ui::PageEvent&) {})
                             .add(ui::input().on("input", [](const ui::PageEvent&) {})));
  ui::HandlerTable table;
  std::string html = ui::to_html(n, &table);
  EXPECT_EQ(html,
            "<div><button data-on-click=\"h0\"></button><form data-on-submit=\"h1\">"
            "<input data-on-input=\"h2\"></form></div>");
  ASSERT_EQ(table.size(), 3u);
  EXPECT_EQ(table[1].type, "submit");
  (*table[0].handler)(ui::PageEvent{});
  EXPECT_EQ(clicks, 1);
  // Without a table nothing about handlers is written.
  EXPECT_EQ(ui::to_html(ui::button().on("click", [] {})), "<button></button>");
  EXPECT_EQ(ui::handler_index("h12"), 12u);
  EXPECT_EQ(ui::handler_index("x1"), std::numeric_limits<std::size_t>::max());
  EXPECT_EQ(ui::handler_index("h1x"), std::numeric_limits<std::size_t>::max());
}

}  // namespace
