#include <gtest/gtest.h>

#include "ui/event.hpp"

namespace {

TEST(PageEvent, ReadsTheRuntimeMessage) {
  auto ev = ui::parse_page_event(
      R"({"id":"h3","type":"input","value":"<b>","checked":true,"render":12,"page":"k3x9","seq":7})");
  ASSERT_TRUE(ev) << ev.error();
  EXPECT_EQ(ev->id, "h3");
  EXPECT_EQ(ev->type, "input");
  EXPECT_EQ(ev->value, "<b>");
  EXPECT_TRUE(ev->checked);
  EXPECT_EQ(ev->render, 12u);
  EXPECT_EQ(ev->page, "k3x9");
  EXPECT_EQ(ev->seq, 7u);
  auto minimal = ui::parse_page_event(R"({"id":"h0","type":"click"})");
  ASSERT_TRUE(minimal);
  EXPECT_EQ(minimal->value, "");
  EXPECT_FALSE(minimal->checked);
  EXPECT_EQ(minimal->render, 0u);
}

TEST(PageEvent, RefusesMalformedMessages) {
  for (const char* bad : {"", "[]", "{\"id\":1,\"type\":\"click\"}", "{\"type\":\"click\"}",
                          "{\"id\":\"h0\",\"id\":\"h1\",\"type\":\"click\"}",
                          "{\"id\":\"h0\",\"type\":\"click\",\"checked\":\"yes\"}",
                          "{\"id\":\"h0\",\"type\":\"click\",\"render\":-1}",
                          // The page name goes back into the markup: the runtime's own form only.
                          "{\"id\":\"h0\",\"type\":\"click\",\"page\":\"a\\\"><b>\"}",
                          "{\"id\":\"h0\",\"type\":\"click\",\"page\":\"\"}",
                          "{\"id\":\"h0\",\"type\":\"click\",\"page\":\"ABC\"}",
                          "{\"id\":\"h0\",\"type\":\"click\",\"seq\":\"1\"}"})
    EXPECT_FALSE(ui::parse_page_event(bad)) << bad;
  EXPECT_FALSE(ui::parse_page_event(std::string(ui::MAX_EVENT_BYTES + 1, ' ')));
}

TEST(PageEvent, FormFieldsRoundTrip) {
  ui::PageEvent ev{"h1", "submit", ui::form_fields_json({{"username", "a\"b"}, {"password", ""}})};
  auto fields = ui::form_fields(ev);
  EXPECT_EQ(fields.size(), 2u);
  EXPECT_EQ(ui::form_field(ev, "username"), "a\"b");
  EXPECT_EQ(ui::form_field(ev, "missing"), "");
  EXPECT_TRUE(ui::form_fields(ui::PageEvent{"h1", "submit", "{\"a\":1}"}).empty());
  EXPECT_EQ(ui::parse_page_event(ui::page_event_json(ev))->value, ev.value);
}

}  // namespace
