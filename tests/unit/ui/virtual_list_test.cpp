// The window of a virtual list: which rows a render shows for a scroll position, and the scroll
// reports of the page runtime.
#include <gtest/gtest.h>

#include "ui/virtual_list.hpp"

namespace ui {
namespace {

TEST(VirtualList, WindowForAScrollPosition) {
  struct Case {
    const char* what;
    std::size_t count;
    std::int64_t top;
    std::int64_t viewport;
    VirtualRange expected;
  };
  // Rows of 50 px, 2 rows of margin on each side.
  const Case cases[] = {
      {"empty list", 0, 0, 500, {0, 0, 0, 0}},
      {"short list", 5, 0, 500, {0, 5, 0, 0}},
      {"top of a long list", 1000, 0, 500, {0, 13, 0, 987 * 50}},
      {"in the middle", 1000, 500 * 50, 500, {498, 513, 498 * 50, 487 * 50}},
      {"part-way into a row", 1000, 500 * 50 + 49, 500, {498, 513, 498 * 50, 487 * 50}},
      {"at the end", 1000, 989 * 50, 500, {987, 1000, 987 * 50, 0}},
      {"beyond the end of a shortened list", 20, 5000, 500, {7, 20, 7 * 50, 0}},
      {"no height reported", 1000, 0, 0, {0, 3, 0, 997 * 50}},
      {"negative position", 1000, -100, 500, {0, 13, 0, 987 * 50}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(visible_range(c.count, 50, c.top, c.viewport, 2), c.expected) << c.what;
}

TEST(VirtualList, ScrollReports) {
  struct Case {
    const char* value;
    bool ok;
    std::int64_t top;
    std::int64_t height;
  };
  const Case cases[] = {
      {"0,600", true, 0, 600},   {"1234.5,600.25", true, 1234, 600},
      {"", false, 0, 0},         {"12", false, 0, 0},
      {"a,b", false, 0, 0},      {"-5,10", false, 0, 0},
      {"1e400,10", false, 0, 0}, {"10,20,30", false, 0, 0},
      {"nan,10", false, 0, 0},
  };
  for (const auto& c : cases) {
    auto pos = parse_scroll_value(c.value);
    ASSERT_EQ(pos.has_value(), c.ok) << c.value;
    if (!pos) continue;
    EXPECT_EQ(pos->top, c.top) << c.value;
    EXPECT_EQ(pos->height, c.height) << c.value;
  }
}

}  // namespace
}  // namespace ui
