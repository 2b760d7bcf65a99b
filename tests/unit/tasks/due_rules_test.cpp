/*
 * Checks the rules that decide on which day and from which hour a report is due, how machines are
 * spread over the days, and when the disk check may run. The time is passed in as a local date and
 * the seconds since midnight, so the results do not depend on the clock. A processor id is turned
 * into a byte sum and then into an offset, and is_collection_due takes that offset along with the
 * configuration and the time.
 */
#include <gtest/gtest.h>

#include <vector>

#include "tasks/disk_check.hpp"
#include "tasks/schedule.hpp"

using namespace std::chrono;
using api::CollectionConfig;
using tasks::LocalDateTime;

namespace {

// The time of day is kept as seconds since midnight: 8:59 gives 8 * 3600 + 59 * 60 = 32340, a
// minute short of the 32400 at which 9:00 begins.
LocalDateTime at(int y, unsigned m, unsigned d, int hour, int minute = 0) {
  return LocalDateTime{sys_days(year(y) / month(m) / day(d)), seconds(hour * 3600 + minute * 60)};
}

// The hours value is the hour of the day from which a report is due, not a second interval. Either
// value may be left out to test an incomplete configuration.
CollectionConfig interval(std::optional<int32_t> days, std::optional<int32_t> hours,
                          bool spread = false) {
  CollectionConfig c;
  c.collection_mode = "interval";
  c.interval_days = days;
  c.interval_hours = hours;
  c.is_enabled = true;
  c.use_hash_distribution = spread;
  return c;
}

CollectionConfig monthly(std::optional<std::vector<int32_t>> dates, std::optional<int32_t> hour,
                         bool spread = false) {
  CollectionConfig c;
  c.collection_mode = "monthly";
  c.monthly_dates = std::move(dates);
  c.monthly_hour = hour;
  c.is_enabled = true;
  c.use_hash_distribution = spread;
  return c;
}

}  // namespace

// The sum for "abc" is 97 + 98 + 99 = 294. Bytes of UTF-8 text above 0x7F have to be added as
// unsigned values; as signed ones they would lower the sum.
TEST(DueRules, ByteSumAndSpreadOffset) {
  EXPECT_EQ(tasks::byte_sum("abc"), 294u);
  EXPECT_EQ(tasks::byte_sum("abd"), 295u);
  EXPECT_EQ(tasks::byte_sum(""), 0u);
  EXPECT_EQ(tasks::byte_sum("處理器"),
            0xE8u + 0x99u + 0x95u + 0xE7u + 0x90u + 0x86u + 0xE5u + 0x99u + 0xA8u);

  struct Case {
    const char* name;
    CollectionConfig config;
    const char* cpu_id;
    uint32_t offset;
  };
  // The offset is the remainder of the sum by the interval days or by the number of dates: 295
  // leaves 1 for 7 days and 1 for two dates. A count that is absent, zero or negative gives 0, so
  // there is no division by it.
  const std::vector<Case> cases = {
      {"interval 7, sum 294", interval(7, 9, true), "abc", 0},
      {"interval 7, sum 295", interval(7, 9, true), "abd", 1},
      {"spreading off", interval(7, 9, false), "abd", 0},
      {"interval days absent", interval(std::nullopt, 9, true), "abd", 0},
      {"interval days zero", interval(0, 9, true), "abd", 0},
      {"interval days negative", interval(-3, 9, true), "abd", 0},
      {"monthly two dates, sum 295", monthly(std::vector<int32_t>{5, 20}, 9, true), "abd", 1},
      {"monthly empty dates", monthly(std::vector<int32_t>{}, 9, true), "abd", 0},
      {"monthly dates absent", monthly(std::nullopt, 9, true), "abd", 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(tasks::spread_offset(c.config, c.cpu_id), c.offset) << c.name;
}

// Days before the start count as negative, which the interval rule has to cope with when it takes
// remainders.
TEST(DueRules, DaysAreCountedFromTheFirstOf2026) {
  EXPECT_EQ(tasks::days_since_2026(sys_days(year(2026) / 1 / 1)), 0);
  EXPECT_EQ(tasks::days_since_2026(sys_days(year(2026) / 1 / 4)), 3);
  EXPECT_EQ(tasks::days_since_2026(sys_days(year(2025) / 12 / 29)), -3);
  EXPECT_EQ(tasks::days_since_2026(sys_days(year(2027) / 1 / 1)), 365);
}

TEST(DueRules, WhenAReportIsDue) {
  struct Case {
    const char* name;
    CollectionConfig config;
    uint32_t offset;
    LocalDateTime now;
    bool due;
  };
  // A day is due when its number less the offset is a multiple of the interval. 30 December 2025
  // is day -2: with offset 1 that gives -3 and is due, with offset 0 it is not. In C++ -2 % 3 is
  // -2, so a plain comparison of that remainder with the offset would miss it.
  const auto every3 = interval(3, 9);
  // Here the offset is an index into the dates: 0 picks the 5th and 1 the 20th.
  const auto month = monthly(std::vector<int32_t>{5, 20}, 10, true);
  const std::vector<Case> cases = {
      {"interval: first day at the hour", every3, 0, at(2026, 1, 1, 9), true},
      {"interval: first day before the hour", every3, 0, at(2026, 1, 1, 8, 59), false},
      {"interval: late in the day", every3, 0, at(2026, 1, 1, 23, 59), true},
      {"interval: next day", every3, 0, at(2026, 1, 2, 12), false},
      {"interval: third day after", every3, 0, at(2026, 1, 4, 12), true},
      {"interval: before 2026", every3, 0, at(2025, 12, 29, 12), true},
      {"interval: before 2026, off day", every3, 0, at(2025, 12, 30, 12), false},
      {"interval: offset shifts the day", every3, 1, at(2026, 1, 2, 12), true},
      {"interval: offset, negative days", every3, 1, at(2025, 12, 30, 12), true},
      {"interval: hours missing", interval(3, std::nullopt), 0, at(2026, 1, 1, 12), false},
      {"interval: days missing", interval(std::nullopt, 9), 0, at(2026, 1, 1, 12), false},
      {"interval: zero days never due", interval(0, 0), 0, at(2026, 1, 1, 12), false},
      {"interval: negative days never due", interval(-1, 0), 0, at(2026, 1, 1, 12), false},
      {"monthly: offset 1 is the 20th", month, 1, at(2026, 3, 20, 10), true},
      {"monthly: offset 1, the 5th", month, 1, at(2026, 3, 5, 10), false},
      {"monthly: before the hour", month, 1, at(2026, 3, 20, 9, 59), false},
      {"monthly: spreading off uses the first", monthly(std::vector<int32_t>{5, 20}, 10), 0,
       at(2026, 3, 5, 11), true},
      {"monthly: empty list means the 1st", monthly(std::vector<int32_t>{}, 0, true), 0,
       at(2026, 3, 1, 0), true},
      {"monthly: hour missing", monthly(std::vector<int32_t>{5}, std::nullopt), 0,
       at(2026, 3, 5, 12), false},
      {"monthly: dates missing", monthly(std::nullopt, 1), 0, at(2026, 3, 1, 12), false},
  };
  // The answer stays true from the hour to the end of the day. The rule keeps no memory of a
  // report already sent.
  for (const auto& c : cases)
    EXPECT_EQ(tasks::is_collection_due(c.config, c.offset, c.now), c.due) << c.name;

  // Just the mode is changed, on a day and at an hour when the interval rule would say yes, so the
  // refusal comes from the unknown mode.
  CollectionConfig other = every3;
  other.collection_mode = "weekly";
  EXPECT_FALSE(tasks::is_collection_due(other, 0, at(2026, 1, 1, 12)));
}

TEST(DueRules, MarkerNamesAndTheNoonWindow) {
  EXPECT_EQ(tasks::marker_name(sys_days(year(2026) / 3 / 7)), "hardware_collection_2026-03-07");
  EXPECT_EQ(tasks::date_text(sys_days(year(2025) / 12 / 31)), "2025-12-31");

  struct Case {
    int seconds;
    bool inside;
  };
  // The window runs from 12 * 3600 = 43200 up to, but not including, 13 * 3600 = 46800, so both
  // edges are tested with the second before them.
  for (auto [s, inside] : std::vector<Case>{{43199, false},
                                            {43200, true},
                                            {43200 + 600, true},
                                            {46799, true},
                                            {46800, false},
                                            {0, false}})
    EXPECT_EQ(tasks::in_disk_check_window(seconds(s)), inside) << s;
}
