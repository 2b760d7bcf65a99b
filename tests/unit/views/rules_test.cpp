// The display rules of the dashboard, the sidebar badge and the sign-in failure texts.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "views/dashboard_rules.hpp"
#include "views/login_rules.hpp"

namespace {

using views::dashboard::Tone;

// The used slot count decides first: with 2 of 4 slots an Apple processor still gets the slot
// text. The processor matters only without that count, and its name matches in any case. A total
// count alone adds nothing, and a total of zero or less gives the loading text whatever else is
// known.
TEST(MemoryText, FollowsTheSlotCountsAndTheProcessor) {
  struct Case {
    double total;
    std::optional<int32_t> used, slots;
    std::string cpu;
    std::string expected;
  };
  const Case cases[] = {
      {16.0, std::nullopt, std::nullopt, "Apple M2", "16.0 GB (統一記憶體)"},
      {16.0, std::nullopt, std::nullopt, "APPLE M1 Pro", "16.0 GB (統一記憶體)"},
      {16.0, std::nullopt, std::nullopt, "Intel(R) Core(TM) i7", "16.0 GB"},
      {31.96, 2, 4, "Apple M2", "32.0 GB (2/4 槽位)"},
      {8.0, 1, std::nullopt, "Intel", "8.0 GB (1 槽位)"},
      {8.0, std::nullopt, 2, "Apple M1", "8.0 GB"},
      {0.0, 2, 4, "Apple M2", "載入中..."},
      {-1.0, std::nullopt, std::nullopt, "Apple M2", "載入中..."},
  };
  for (const Case& c : cases) {
    // A fresh value for each row, so that no slot count is carried over from the row before.
    inventory::SystemInfo info;
    info.memory_total_gb = c.total;
    info.memory_used_slots = c.used;
    info.memory_total_slots = c.slots;
    info.cpu_model = c.cpu;
    EXPECT_EQ(views::dashboard::memory_text(info), c.expected) << c.total << " " << c.cpu;
  }
}

TEST(DiskUsage, PercentIsTruncatedAndColouredByThreshold) {
  struct Case {
    double total, available;
    int percent;
    Tone tone;
  };
  const Case cases[] = {
      {500, 50, 90, Tone::Amber},    // 90 is not above 90
      {0, 0, 0, Tone::Green},        // no total: nothing used
      {100, 8.5, 91, Tone::Red},     // 91.5 truncated
      {100, 29.5, 70, Tone::Green},  // 70.5 truncated to 70: not above 70
      {100, 28.9, 71, Tone::Amber}, {100, 100, 0, Tone::Green}, {100, 0, 100, Tone::Red},
      {100, 150, 0, Tone::Green},  // more free than total: never below the track
      {-5, 1, 0, Tone::Green},
  };
  for (const Case& c : cases) {
    int p = views::dashboard::usage_percent(c.total, c.available);
    EXPECT_EQ(p, c.percent) << c.total << "/" << c.available;
    EXPECT_EQ(views::dashboard::usage_tone(p), c.tone) << c.total << "/" << c.available;
  }
  // One decimal is shown even for zero, so the text keeps its form.
  EXPECT_EQ(views::dashboard::gigabytes_text(465.63), "465.6 GB");
  EXPECT_EQ(views::dashboard::gigabytes_text(0), "0.0 GB");
}

// Red and the pulse go together in these cases, for a predicted failure as well as a present one.
// A text the rule does not know, or an empty one, is grey and still rather than an alarm.
TEST(SmartPill, ColourAndPulseByHealthText) {
  struct Case {
    std::string text;
    Tone tone;
    bool pulse;
  };
  const Case cases[] = {
      {"正常", Tone::Green, false},   {"注意", Tone::Amber, false},  {"故障", Tone::Red, true},
      {"異常", Tone::Red, true},      {"預測故障", Tone::Red, true}, {"不支援", Tone::Grey, false},
      {"Unknown", Tone::Grey, false}, {"", Tone::Grey, false},
  };
  for (const Case& c : cases) {
    auto pill = views::dashboard::smart_pill(c.text);
    EXPECT_EQ(pill.tone, c.tone) << c.text;
    EXPECT_EQ(pill.pulse, c.pulse) << c.text;
  }
}

// Both limits belong to the higher band: 44 is grey and 45 amber, 59 amber and 60 red. This
// differs from disk usage, where the limit itself stays in the lower band. Bold starts together
// with amber.
TEST(Temperature, GreyAmberRedAtFortyFiveAndSixty) {
  struct Case {
    int celsius;
    Tone tone;
    bool bold;
  };
  const Case cases[] = {{30, Tone::Grey, false}, {44, Tone::Grey, false}, {45, Tone::Amber, true},
                        {59, Tone::Amber, true}, {60, Tone::Red, true},   {85, Tone::Red, true}};
  for (const Case& c : cases) {
    auto s = views::dashboard::temperature_style(c.celsius);
    EXPECT_EQ(s.tone, c.tone) << c.celsius;
    EXPECT_EQ(s.bold, c.bold) << c.celsius;
  }
}

// The mandatory flag counts only when there is an update; on its own it shows nothing.
TEST(SidebarBadge, MandatoryPillDotOrNothing) {
  using views::dashboard::UpdateBadge;
  EXPECT_EQ(views::dashboard::update_badge(true, true), UpdateBadge::Mandatory);
  EXPECT_EQ(views::dashboard::update_badge(true, false), UpdateBadge::Dot);
  EXPECT_EQ(views::dashboard::update_badge(false, true), UpdateBadge::None);
  EXPECT_EQ(views::dashboard::update_badge(false, false), UpdateBadge::None);
}

// The same version info is used twice with only the flag changed. The version number appears in
// the text for an optional update but not in the mandatory one.
TEST(UpdateNotification, MandatoryOrAvailableWithTheVersion) {
  updater::VersionInfo info;
  info.latest_version = "0.8.0";
  info.is_mandatory = false;
  auto [title, text] = views::dashboard::update_notification(info);
  EXPECT_EQ(title, "可用更新");
  EXPECT_EQ(text, "發現新版本 0.8.0，可前往更新頁面查看");
  info.is_mandatory = true;
  auto [mtitle, mtext] = views::dashboard::update_notification(info);
  EXPECT_EQ(mtitle, "強制更新");
  EXPECT_EQ(mtext, "檢測到強制更新，請前往更新頁面更新");
}

// Three kinds of outcome are kept apart. Success gives no text at all, a failed call gives a fixed
// prefix followed by the error's own text, and a refusal gives the service's reason unchanged,
// without that prefix.
TEST(LoginFailureText, EveryOutcome) {
  using api::ApiError;
  using api::LoginResponse;
  // Builds a call that succeeded but whose answer refuses the sign-in, so the result holds a value
  // and not an error.
  auto refused = [](std::optional<std::string> error) {
    LoginResponse r;
    r.success = false;
    r.error = std::move(error);
    return api::ApiResult<LoginResponse>(r);
  };
  struct Case {
    api::ApiResult<LoginResponse> outcome;
    // Empty means that no failure is to be shown, which is different from an empty text.
    std::optional<std::string> expected;
  };
  LoginResponse ok;
  ok.success = true;
  const Case cases[] = {
      {ok, std::nullopt},
      {tl::unexpected(ApiError::network("Couldn't connect to server")),
       "無法連接到伺服器: 網路錯誤: Couldn't connect to server"},
      {tl::unexpected(ApiError::parse("expected value at line 1")),
       "無法連接到伺服器: 解析錯誤: expected value at line 1"},
      {refused("帳號或密碼錯誤"), "帳號或密碼錯誤"},
      {refused(std::nullopt), "登入失敗"},
      {refused(""), "登入失敗"},  // an empty reason would leave no visible error
      {refused("登入失敗 (502 Bad Gateway)"), "登入失敗 (502 Bad Gateway)"},
  };
  for (const Case& c : cases) EXPECT_EQ(views::login::login_failure_text(c.outcome), c.expected);
}

}  // namespace
