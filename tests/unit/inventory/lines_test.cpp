#include "inventory/lines.hpp"

#include <gtest/gtest.h>

namespace inventory {
namespace {

TEST(Lines, SplitsAtLineFeedsAndDropsCarriageReturns) {
  auto got = lines::split("a\r\nb\n\nc");
  ASSERT_EQ(got.size(), 4u);
  EXPECT_EQ(got[0], "a");
  EXPECT_EQ(got[1], "b");
  EXPECT_EQ(got[2], "");
  EXPECT_EQ(got[3], "c");
  EXPECT_EQ(lines::split("x\n").size(), 1u);
  EXPECT_TRUE(lines::split("").empty());
}

TEST(Lines, FirstMatchingLineDecides) {
  auto line = lines::first_containing("one: 1\ntwo: 2\ntwo: 3\n", "two");
  ASSERT_TRUE(line);
  EXPECT_EQ(*line, "two: 2");
  EXPECT_FALSE(lines::first_containing("one\n", "two"));
}

TEST(Lines, ValueIsTheTextBetweenTheFirstAndSecondColon) {
  struct Case {
    const char* line;
    std::optional<std::string> value;
  } cases[] = {
      {"  interface: en0", "en0"},
      {"Chipset Model:", ""},
      {"Chipset Model", std::nullopt},
      {"Time: 12:30", "12"},
      {"   SMART Status:              Verified  ", "Verified"},
  };
  for (const auto& c : cases) EXPECT_EQ(lines::value(c.line), c.value) << c.line;
}

TEST(Lines, QuotedValueIsTheFourthPieceAtDoubleQuotes) {
  EXPECT_EQ(lines::quoted_value(R"(      "IOPlatformUUID" = "ABC-123")"), "ABC-123");
  EXPECT_EQ(lines::quoted_value(R"(      "IOPlatformUUID" = "")"), "");
  EXPECT_EQ(lines::quoted_value(R"(      "IOPlatformUUID" = <00>)"), std::nullopt);
}

TEST(Lines, Utf8LossyReplacesEachInvalidSequence) {
  struct Case {
    std::string in;
    std::string out;
  } cases[] = {
      {"Macintosh HD", "Macintosh HD"},
      {"資料", "資料"},
      {"a\xFF"
       "b",
       "a\xEF\xBF\xBD"
       "b"},
      {"\xE8\xB3", "\xEF\xBF\xBD"},
      {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
  };
  for (const auto& c : cases) EXPECT_EQ(lines::utf8_lossy(c.in), c.out);
}

}  // namespace
}  // namespace inventory
