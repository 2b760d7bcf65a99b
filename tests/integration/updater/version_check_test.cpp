/*
 * Asks a local simulator for its version record and checks the decision drawn from it: an offer,
 * no offer or an error. A test publishes a record with set_record(), then check() fetches it over
 * HTTP from the simulator's address. The outcome has two layers: the outer one holds an error when
 * the record could not be fetched or read, the inner one is empty when there is nothing to offer.
 * Unreadable records count as version errors, while HTTP failures and refused addresses count as
 * network errors.
 */
#include <gtest/gtest.h>

#include <string>

#include <nlohmann/json.hpp>

#include "runtime/runtime.hpp"
#include "support/linux/devservice.hpp"
#include "support/posix/updater_files.hpp"
#include "updater/version.hpp"

using namespace updater;
using nlohmann::json;

namespace {

class VersionCheck : public ::testing::Test {
 protected:
  void set_record(const json& settings) { svc.admin_post("/admin/update/record", settings); }
  tl::expected<std::optional<VersionInfo>, UpdateError> check() {
    return runtime::block_on(check_for_updates_from(svc.base_url()));
  }
  test_support::DevService svc;
};

// mandatory is compared only when an offer is expected, so cases without one leave it at its
// default.
struct Case {
  std::string name;
  json record;
  bool offered;
  bool mandatory = false;
};

TEST_F(VersionCheck, DecidesFromTheServiceRecord) {
  // The client counts as 0.7.4 here. A minimum of 0.7.5 makes the offer mandatory although the
  // record says false, and a minimum of 0.7.4 makes it optional although the record says true.
  // 0.7.4-beta sorts before 0.7.4, so it is no update. A missing file size or a package for
  // Windows only doesn't prevent an offer.
  std::vector<Case> cases{
      {"SameVersion", {{"latest_version", "0.7.4"}, {"minimum_version", "0.9.0"}}, false},
      {"MandatoryFromMinimum",
       {{"latest_version", "v0.8.0"}, {"minimum_version", "0.7.5"}, {"is_mandatory", false}},
       true,
       true},
      {"MinimumIsCurrent",
       {{"latest_version", "0.8.0"}, {"minimum_version", "0.7.4"}, {"is_mandatory", true}},
       true,
       false},
      {"PreReleaseOfCurrent", {{"latest_version", "0.7.4-beta"}}, false},
      {"NoFileSize", {{"latest_version", "0.8.0"}, {"file_size", "absent"}}, true},
      {"NullFileSize", {{"latest_version", "0.8.0"}, {"file_size", "null"}}, true},
      {"OnlyWindowsPackage", {{"latest_version", "0.8.0"}, {"platforms", {"windows"}}}, true},
  };
  for (const auto& c : cases) {
    set_record(c.record);
    auto r = check();
    // Stops on an error first; only then does has_value() tell an offer from none.
    ASSERT_TRUE(r) << c.name << ": " << r.error().display();
    ASSERT_EQ(r->has_value(), c.offered) << c.name;
    if (c.offered) {
      EXPECT_EQ((*r)->is_mandatory, c.mandatory) << c.name;
    }
  }
}

TEST_F(VersionCheck, OfferCarriesTheWholeRecord) {
  set_record({{"latest_version", "0.8.0"}, {"platforms", {"macos"}}});
  // The expected address, digest and size come from the simulator's own package, so no values are
  // fixed here.
  auto pkg = svc.admin_get("/admin/update/package");
  auto r = check();
  ASSERT_TRUE(r && *r);
  const VersionInfo& info = **r;
  EXPECT_EQ(info.latest_version, "0.8.0");
  EXPECT_EQ(info.download_url.macos, pkg["url"].get<std::string>());
  // The record names macos alone, and the other platform must stay empty and not become an empty
  // address.
  EXPECT_FALSE(info.download_url.linux);
  EXPECT_EQ(info.sha256.macos, pkg["sha256"].get<std::string>());
  ASSERT_TRUE(info.file_size);
  EXPECT_EQ(info.file_size->macos, pkg["size"].get<uint64_t>());
  EXPECT_FALSE(info.release_notes.empty());
}

TEST_F(VersionCheck, Failures) {
  // Two parts are not a full semantic version, which needs three.
  set_record({{"latest_version", "1.0"}});
  auto r = check();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, UpdateError::Kind::VersionParse);
  EXPECT_EQ(r.error().display(), "版本解析錯誤: " + r.error().text);

  set_record({{"latest_version", "0.8.0"}, {"release_date", nullptr}});
  r = check();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, UpdateError::Kind::VersionParse);
  // The error must name the field, here one that is present but null.
  EXPECT_NE(r.error().text.find("release_date"), std::string::npos) << r.error().text;

  // The JSON library's default parsing accepts a repeated key, so the refusal has to come from the
  // client's own reading.
  set_record({{"raw", R"({"latest_version": "0.8.0", "latest_version": "0.9.0"})"}});
  r = check();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, UpdateError::Kind::VersionParse);

  set_record({{"latest_version", "0.8.0"}, {"truncate_record", true}});
  r = check();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, UpdateError::Kind::VersionParse) << r.error().display();

  // A failing status is a network error even though a body arrived, and the message gives the
  // status and not the page.
  svc.set_reply("GET", "/api/client/version", 500, "<html>oops</html>", "text/html");
  r = check();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().display(), "網路錯誤: HTTP 500 Internal Server Error");
}

// The record names the package and its checksum: it is asked for only under the service address
// rule (https unless loopback), and a refused address is the refusal's network error.
TEST_F(VersionCheck, RefusedServiceAddressesAreNeverAsked) {
  set_record({{"latest_version", "0.8.0"}});
  const std::string port = std::to_string(svc.port());
  // Names, not loopback addresses, though libcurl answers every *.localhost name with loopback:
  // they would reach the simulator (and a test never sends anything off this computer).
  for (const std::string& base :
       {"http://service.localhost:" + port, "http://127.0.0.1.localhost:" + port}) {
    auto r = runtime::block_on(check_for_updates_from(base));
    ASSERT_FALSE(r) << base;
    EXPECT_EQ(r.error().kind, UpdateError::Kind::Network) << base;
    EXPECT_EQ(r.error().display(),
              "網路錯誤: refusing the service address \"" + base +
                  "\": it must start with https:// unless its host is a loopback address");
  }
  // Both refusals must come before any connection, since these names would have reached the
  // simulator.
  EXPECT_TRUE(svc.requests("/api/client/version").empty());

  // The loopback address itself is asked, and the offer remembers where it came from.
  auto r = check();
  ASSERT_TRUE(r && *r);
  EXPECT_EQ((*r)->service_url, svc.base_url());
}

// Invalid UTF-8 in the release notes costs the notes their bad bytes, not the offer; a record
// that is no JSON at all is described in the client's words, not the JSON library's.
TEST_F(VersionCheck, ReadsTextsWithBadBytesAndDescribesUnreadableRecords) {
  json record{{"latest_version", "0.8.0"},      {"minimum_version", "0.7.0"},
              {"download_url", json::object()}, {"sha256", json::object()},
              {"release_notes", "@notes"},      {"release_date", "2026-12-01"},
              {"is_mandatory", false}};
  std::string body = record.dump();
  body.replace(body.find("@notes"), 6, "修正\xFF\xE5\xB0 \\udc00!");
  set_record({{"raw_hex", test_support::DevService::hex(body)}});
  auto r = check();
  ASSERT_TRUE(r) << r.error().display();
  ASSERT_TRUE(*r);
  EXPECT_EQ((*r)->release_notes, "修正\uFFFD\uFFFD \uFFFD!");

  set_record({{"raw", "<html>maintenance</html>"}});
  r = check();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().display(), "版本解析錯誤: the reply is not valid JSON (line 1, column 1)");
}

// Needs no simulator, so it doesn't use the fixture.
TEST(VersionCheckTransport, UnreachableServiceIsANetworkError) {
  auto r = runtime::block_on(check_for_updates_from(test_support::closed_loopback_url()));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, UpdateError::Kind::Network);
  EXPECT_FALSE(r.error().text.empty());
}

TEST_F(VersionCheck, UsesTheConfiguredService) {
  // check_for_updates() takes no address and must find the simulator through this variable, which
  // is set for this test only.
  test_support::ScopedEnv base("KORVANE_API_BASE_URL", svc.base_url());
  set_record({{"latest_version", "0.9.1"}});
  auto r = runtime::block_on(check_for_updates());
  ASSERT_TRUE(r && *r);
  EXPECT_EQ((*r)->latest_version, "0.9.1");
  auto sent = svc.requests("/api/client/version");
  ASSERT_EQ(sent.size(), 1u);
}

}  // namespace
