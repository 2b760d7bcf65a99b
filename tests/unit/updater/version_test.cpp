#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/param_name.hpp"
#include "updater/semver.hpp"
#include "updater/version.hpp"

using namespace updater;

namespace {

struct ParseCase {
  std::string text;
  bool ok;
  std::string normalised;  // expected to_string() when ok
};

class ParseVersion : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseVersion, AcceptsOnlyStrictSemanticVersions) {
  const auto& c = GetParam();
  auto v = parse_version(c.text);
  ASSERT_EQ(v.has_value(), c.ok) << c.text;
  if (c.ok) {
    EXPECT_EQ(v->to_string(), c.normalised);
  } else {
    EXPECT_EQ(v.error().kind, UpdateError::Kind::VersionParse);
    EXPECT_FALSE(v.error().text.empty());
    EXPECT_EQ(v.error().display(), "版本解析錯誤: " + v.error().text);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, ParseVersion,
    ::testing::Values(ParseCase{"0.7.4", true, "0.7.4"}, ParseCase{"v1.2.3", true, "1.2.3"},
                      ParseCase{"vv1.2.3", true, "1.2.3"},
                      ParseCase{"1.2.3-beta.1+build.007", true, "1.2.3-beta.1+build.007"},
                      ParseCase{"1.0.0-0A.is.legal", true, "1.0.0-0A.is.legal"},
                      ParseCase{"1.0.0+21AF26D3----117B344092BD", true,
                                "1.0.0+21AF26D3----117B344092BD"},
                      ParseCase{"V1.2.3", false, ""}, ParseCase{"1.0", false, ""},
                      ParseCase{"1.2", false, ""}, ParseCase{"1.02.3", false, ""},
                      ParseCase{" 1.2.3", false, ""}, ParseCase{"1.2.3 ", false, ""},
                      ParseCase{"", false, ""}, ParseCase{"v", false, ""},
                      ParseCase{"1.2.3-", false, ""}, ParseCase{"1.2.3-01", false, ""},
                      ParseCase{"1.2.3-a..b", false, ""}, ParseCase{"1.2.3+", false, ""},
                      ParseCase{"1.2.3+a_b", false, ""}, ParseCase{"1.2.3.4", false, ""},
                      ParseCase{"18446744073709551616.0.0", false, ""}),
    test_support::ParamName(&ParseCase::text));

// Each list is in strictly ascending order.
TEST(VersionOrder, FollowsPrecedenceWithBuildMetadataAsLastTieBreak) {
  std::vector<std::vector<std::string>> chains = {
      {"1.0.0-alpha", "1.0.0-alpha.1", "1.0.0-alpha.beta", "1.0.0-beta", "1.0.0-beta.2",
       "1.0.0-beta.11", "1.0.0-rc.1", "1.0.0"},
      {"0.7.4-beta", "0.7.4", "0.7.5", "0.8.0", "0.10.0", "1.0.0", "2.0.0", "10.0.0"},
      {"1.0.0", "1.0.0+1", "1.0.0+2", "1.0.0+10", "1.0.0+10.1", "1.0.0+a"},
      {"1.0.0-rc.1+zzz", "1.0.0"},
  };
  for (const auto& chain : chains) {
    for (size_t i = 0; i + 1 < chain.size(); ++i) {
      auto a = parse_version(chain[i]);
      auto b = parse_version(chain[i + 1]);
      ASSERT_TRUE(a && b) << chain[i] << " " << chain[i + 1];
      EXPECT_TRUE(*a < *b) << chain[i] << " < " << chain[i + 1];
      EXPECT_TRUE(*b > *a) << chain[i + 1] << " > " << chain[i];
    }
  }
  EXPECT_TRUE(*parse_version("v0.7.4") == *parse_version("0.7.4"));
}

std::string record(const std::string& latest, const std::string& minimum, bool mandatory,
                   const std::string& extra = R"(, "file_size": {"macos": 1024})") {
  return R"({"latest_version": ")" + latest + R"(", "minimum_version": ")" + minimum +
         R"(", "download_url": {"macos": "http://127.0.0.1:1/p.tar.gz", "linux": null},
            "sha256": {"macos": "abc"}, "release_notes": "notes", "release_date": "2026-01-01",
            "is_mandatory": )" +
         (mandatory ? "true" : "false") + extra + "}";
}

TEST(VersionRecord, ReadsEveryMember) {
  auto info = parse_version_info(record("0.8.0", "0.7.0", true));
  ASSERT_TRUE(info) << info.error();
  EXPECT_EQ(info->latest_version, "0.8.0");
  EXPECT_EQ(info->minimum_version, "0.7.0");
  EXPECT_EQ(info->download_url.macos, "http://127.0.0.1:1/p.tar.gz");
  EXPECT_FALSE(info->download_url.linux);
  EXPECT_FALSE(info->download_url.windows);
  EXPECT_EQ(info->sha256.for_platform("macos"), "abc");
  EXPECT_EQ(info->release_notes, "notes");
  EXPECT_EQ(info->release_date, "2026-01-01");
  EXPECT_TRUE(info->is_mandatory);
  ASSERT_TRUE(info->file_size);
  EXPECT_EQ(info->file_size->macos, 1024u);
  EXPECT_EQ(package_size(*info, "macos"), 1024u);
  EXPECT_EQ(package_size(*info, "linux"), std::nullopt);
}

struct RecordCase {
  std::string name;
  std::string json;
  bool ok;
};

class VersionRecordTable : public ::testing::TestWithParam<RecordCase> {};

TEST_P(VersionRecordTable, AcceptsOrRejects) {
  auto info = parse_version_info(GetParam().json);
  EXPECT_EQ(info.has_value(), GetParam().ok) << (info ? "" : info.error());
}

INSTANTIATE_TEST_SUITE_P(
    Table, VersionRecordTable,
    ::testing::Values(
        RecordCase{"NoFileSize", record("0.8.0", "0.7.0", false, ""), true},
        RecordCase{"NullFileSize", record("0.8.0", "0.7.0", false, R"(, "file_size": null)"), true},
        RecordCase{"UnknownMembersIgnored", record("0.8.0", "0.7.0", false, R"(, "x": [1, {}])"),
                   true},
        RecordCase{"NoReleaseDate",
                   R"({"latest_version": "0.8.0", "minimum_version": "0.7.0", "download_url": {},
                       "sha256": {}, "release_notes": "", "is_mandatory": false})",
                   false},
        RecordCase{"DuplicateMember", record("0.8.0", "0.7.0", false, R"(, "is_mandatory": true)"),
                   false},
        RecordCase{"DuplicateNested",
                   record("0.8.0", "0.7.0", false, R"(, "file_size": {"macos": 1, "macos": 2})"),
                   false},
        RecordCase{"WrongType",
                   record("0.8.0", "0.7.0", false, R"(, "file_size": {"macos": "1024"})"), false},
        RecordCase{"NegativeSize",
                   record("0.8.0", "0.7.0", false, R"(, "file_size": {"macos": -1})"), false},
        RecordCase{"NotAnObject", "[]", false}, RecordCase{"NotJson", "<html>", false}),
    [](const auto& info) { return info.param.name; });

struct OfferCase {
  std::string name;
  std::string latest;
  std::string minimum;
  bool service_mandatory;
  bool offered;
  bool mandatory;
  bool error = false;
};

class Offer : public ::testing::TestWithParam<OfferCase> {};

TEST_P(Offer, DecidesFromTheVersionsAlone) {
  const auto& c = GetParam();
  auto info = parse_version_info(record(c.latest, c.minimum, c.service_mandatory));
  ASSERT_TRUE(info);
  auto offer = evaluate_offer(*info);
  ASSERT_EQ(!offer.has_value(), c.error);
  if (c.error) {
    EXPECT_EQ(offer.error().kind, UpdateError::Kind::VersionParse);
    return;
  }
  ASSERT_EQ(offer->has_value(), c.offered);
  if (c.offered) {
    EXPECT_EQ((*offer)->is_mandatory, c.mandatory);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, Offer,
    ::testing::Values(OfferCase{"SameVersion", "0.7.4", "9.9.9", true, false, false},
                      OfferCase{"SameVersionBadMinimum", "0.7.4", "junk", false, false, false},
                      OfferCase{"MandatoryFromMinimum", "v0.8.0", "0.7.5", false, true, true},
                      OfferCase{"MinimumEqualsCurrent", "0.8.0", "0.7.4", true, true, false},
                      OfferCase{"PreReleaseIsOlder", "0.7.4-beta", "0.7.4", false, false, false},
                      OfferCase{"BuildMetadataIsNewer", "0.7.4+1", "0.7.4", false, true, false},
                      OfferCase{"TwoPartVersion", "1.0", "0.7.4", false, false, false, true},
                      OfferCase{"NewerWithBadMinimum", "0.8.0", "1.0", false, false, false, true}),
    [](const auto& info) { return info.param.name; });

TEST(UpdateErrorText, DisplayTexts) {
  EXPECT_EQ(UpdateError::network("HTTP 500 Internal Server Error").display(),
            "網路錯誤: HTTP 500 Internal Server Error");
  EXPECT_EQ(UpdateError::download("HTTP 404 Not Found").display(), "下載錯誤: HTTP 404 Not Found");
  EXPECT_EQ(UpdateError::checksum_mismatch().display(), "檔案校驗失敗，可能已損壞");
  EXPECT_EQ(UpdateError::io("x").display(), "IO 錯誤: x");
  EXPECT_EQ(UpdateError::unsupported_platform().display(), "不支援的作業系統平台");
  EXPECT_EQ(UpdateError::launch_failed("y").display(), "啟動更新程式失敗: y");
}

TEST(UpdateStateValue, HoldsEachVariant) {
  UpdateState s;
  EXPECT_TRUE(s.is<UpdateState::Idle>());
  s = UpdateState::Downloading{10, 0, 0.0f};
  ASSERT_TRUE(s.get_if<UpdateState::Downloading>());
  EXPECT_EQ(s.get_if<UpdateState::Downloading>()->downloaded, 10u);
  s = UpdateState::Error{"x"};
  EXPECT_EQ(s, UpdateState(UpdateState::Error{"x"}));
}

}  // namespace
