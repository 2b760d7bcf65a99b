#include <gtest/gtest.h>

#include "assets.hpp"
#include "ui/document.hpp"

namespace {

TEST(Document, ForcedDarkReplacesEveryDarkQuery) {
  EXPECT_EQ(
      ui::force_dark(
          "a{}@media (prefers-color-scheme: dark){b{}}@media (prefers-color-scheme: dark){c{}}"),
      "a{}@media all{b{}}@media all{c{}}");
  const std::string& forced = tailwind_css_forced_dark::FORCED.get();
  EXPECT_EQ(forced.find("prefers-color-scheme: dark"), std::string::npos);
  EXPECT_EQ(&forced, &tailwind_css_forced_dark::FORCED.get());  // computed once
  EXPECT_NE(forced.find("tailwindcss"), std::string::npos);
  // Every dark query of the generated sheet is in the form that gets replaced.
  EXPECT_EQ(assets::get_text("styles/app.css").find("prefers-color-scheme:dark"),
            std::string_view::npos);
}

TEST(Document, CarriesHeadStylesRuntimeAndBody) {
  std::string doc = ui::page_document("<p>hello</p>", "T<i>");
  for (const char* part :
       {"<meta name=\"color-scheme\" content=\"dark\">",
        "<link rel=\"icon\" href=\"/favicon.ico\">", "<title>T&lt;i&gt;</title>",
        "background:#0f1116", "color:#ffffff", "'Segoe UI', Tahoma, Geneva, Verdana, sans-serif",
        "margin:0", "<div id=\"korvane-root\"><p>hello</p></div>", "morphdom", "data-on-"}) {
    EXPECT_NE(doc.find(part), std::string::npos) << part;
  }
  // The base stylesheet comes before the utility stylesheet.
  EXPECT_LT(doc.find("background:#0f1116"), doc.find("tailwindcss"));
}

TEST(Document, AssetsAreEmbeddedAndAddressable) {
  EXPECT_FALSE(assets::get("icons/favicon.ico").empty());
  EXPECT_FALSE(assets::get("scripts/page-runtime.js").empty());
  EXPECT_TRUE(assets::get("nothing/here").empty());
  EXPECT_EQ(ui::asset_name_for_path("/favicon.ico"), "icons/favicon.ico");
  EXPECT_EQ(ui::asset_name_for_path(ui::asset_url("icons/app_icon.png")), "icons/app_icon.png");
  EXPECT_EQ(ui::asset_name_for_path("/assets/../secret"), "");
  EXPECT_EQ(ui::asset_name_for_path("/etc/passwd"), "");
  EXPECT_EQ(ui::content_type_for("icons/app_icon.png"), "image/png");
}

}  // namespace
