/*
 * Runs update downloads over HTTP against a local simulator and checks the resulting file, the
 * progress messages and what remains on disk. A test usually sets up a package, calls offer() to
 * publish a record and fetch it as a client would, may alter the fetched record, and then
 * downloads from it. TMPDIR points into a folder of the fixture, so the update folder can be
 * listed and starts out empty for each test. Within one test a verified package left there is
 * reused without a request, so tests that download repeatedly remove it when they need a new
 * fetch.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/experimental/awaitable_operators.hpp>
#include <nlohmann/json.hpp>

#include "http/http.hpp"
#include "runtime/runtime.hpp"
#include "support/linux/devservice.hpp"
#include "support/posix/loopback_server.hpp"
#include "support/posix/updater_files.hpp"
#include "updater/download.hpp"
#include "updater/launcher.hpp"
#include "util/sha256.hpp"

using namespace updater;
using namespace updater_test;
using nlohmann::json;
using test_support::ScopedEnv;
using test_support::TempFolder;
namespace asio = runtime::asio;

namespace {

// Serves both to build package addresses and to pick the package requests out of the simulator's
// log.
constexpr const char* PACKAGE_PATH = "/downloads/korvane-client.tar.gz";

class Download : public ::testing::Test {
 protected:
  // Publishes a record and returns it as fetched from the service. Each call starts from fresh
  // settings: in Failures the 404 set by the first offer no longer applies to the second. Version
  // 0.8.0 is the default because package_path() expects it.
  VersionInfo offer(json settings = json::object()) {
    if (!settings.contains("latest_version")) settings["latest_version"] = "0.8.0";
    svc.admin_post("/admin/update/record", settings);
    auto info = runtime::block_on(fetch_version_info_from(svc.base_url()));
    EXPECT_TRUE(info);
    return *info;
  }
  // Call it before offer(), so that the fetched record carries the digest of this package. The
  // reply gives the package's size and sha256.
  json big_package(size_t size) {
    return svc.admin_post("/admin/update/package?size=" + std::to_string(size));
  }
  // Always asks for the "macos" package, whatever system the test runs on, so tests alter the
  // macos entries of a record. The channel passed in shares its queue with the caller's copy,
  // which is how the tests read the progress afterwards.
  tl::expected<fs::path, UpdateError> download(const VersionInfo& info,
                                               std::optional<ProgressChannel> ch = std::nullopt) {
    return runtime::block_on(download_update(info, std::move(ch), "macos"));
  }
  // Takes what is already queued without waiting; messages sent before the channel closed are
  // still delivered.
  std::vector<DownloadProgress> drain(ProgressChannel& ch) {
    std::vector<DownloadProgress> out;
    while (auto p = ch.try_receive()) out.push_back(*p);
    return out;
  }
  size_t package_requests() { return svc.requests(PACKAGE_PATH).size(); }
  fs::path package_path() const {
    return tmp_dir / "korvane-update" / "korvane-client-0.8.0.tar.gz";
  }
  // Nothing but the package itself is left in the update folder.
  std::vector<std::string> update_folder() const {
    std::vector<std::string> names;
    // A folder that was never made gives the same empty list as one that was cleaned up, so both
    // count as nothing left behind.
    if (!fs::exists(tmp_dir / "korvane-update")) return names;
    for (auto& e : fs::directory_iterator(tmp_dir / "korvane-update"))
      names.push_back(e.path().filename().string());
    return names;
  }

  test_support::DevService svc;
  TempFolder tmp_dir;
  // Must stay declared after tmp_dir, whose path it uses; the variable is also restored before
  // that folder goes away.
  ScopedEnv tmp{"TMPDIR", tmp_dir.path().string()};
};

TEST_F(Download, StreamsWithProgressAndVerifies) {
  // 3145745 bytes is no multiple of a usual buffer size, so the last piece is a short one and must
  // still bring the progress to the full size.
  auto pkg = big_package(3 * 1024 * 1024 + 17);
  auto info = offer();
  // Nobody reads until download() has returned, and a full channel holds the download back, so the
  // capacity must exceed the number of messages or the test would hang.
  ProgressChannel ch(100000);
  auto r = download(info, ch);
  ASSERT_TRUE(r) << r.error().display();
  EXPECT_EQ(*r, package_path());
  EXPECT_EQ(util::sha256_hex(read_file(*r)), pkg["sha256"].get<std::string>());
  EXPECT_TRUE(ch.is_closed());
  auto progress = drain(ch);
  ASSERT_FALSE(progress.empty());
  uint64_t size = pkg["size"].get<uint64_t>();
  uint64_t last = 0;
  for (const auto& p : progress) {
    // Strictly greater, starting from 0: a message must report new bytes, so neither an empty
    // first message nor a repeated one passes.
    EXPECT_GT(p.downloaded, last);
    last = p.downloaded;
    EXPECT_EQ(p.total, size);
    EXPECT_FLOAT_EQ(p.percentage,
                    static_cast<float>(p.downloaded) / static_cast<float>(size) * 100.0f);
  }
  EXPECT_EQ(progress.back().downloaded, size);
  EXPECT_FLOAT_EQ(progress.back().percentage, 100.0f);
  EXPECT_EQ(update_folder(), std::vector<std::string>{"korvane-client-0.8.0.tar.gz"});
}

TEST_F(Download, ReusesACompletePackageAndReplacesAStaleOne) {
  auto info = offer();
  ASSERT_TRUE(download(info));
  ASSERT_EQ(package_requests(), 1u);

  ProgressChannel ch(PROGRESS_CAPACITY);
  auto again = download(info, ch);
  ASSERT_TRUE(again);
  EXPECT_EQ(package_requests(), 1u) << "a verified package is not fetched again";
  EXPECT_TRUE(drain(ch).empty());

  // Same name but wrong content: the digest, not the mere presence of the file, decides whether it
  // is reused.
  write_file(package_path(), "stale bytes from an older build");
  auto fresh = download(info);
  ASSERT_TRUE(fresh);
  EXPECT_EQ(package_requests(), 2u);
  EXPECT_EQ(util::sha256_hex(read_file(package_path())), *info.sha256.macos);
}

TEST_F(Download, WithoutContentLengthTotalAndPercentageStayZero) {
  big_package(2 * 1024 * 1024);
  auto info = offer({{"content_length", false}});
  ProgressChannel ch(100000);
  ASSERT_TRUE(download(info, ch));
  auto progress = drain(ch);
  ASSERT_FALSE(progress.empty());
  for (const auto& p : progress) {
    EXPECT_EQ(p.total, 0u);
    // Exactly zero, although bytes have arrived: dividing by the zero total would give infinity
    // instead.
    EXPECT_EQ(p.percentage, 0.0f);
  }
  EXPECT_EQ(progress.back().downloaded, 2u * 1024 * 1024);
}

TEST_F(Download, Failures) {
  // The three failures share one fixture, and each must leave no package behind that the next
  // download could pick up.
  auto info = offer({{"package_status", 404}});
  auto r = download(info);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().display(), "下載錯誤: HTTP 404 Not Found");
  EXPECT_TRUE(update_folder().empty());

  info = offer({{"checksum", "upper"}});
  r = download(info);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().display(), "檔案校驗失敗，可能已損壞");
  EXPECT_TRUE(update_folder().empty()) << "the damaged file is deleted";

  info = offer();
  // Only the address changes; nothing listens there, so the connection itself fails and no HTTP
  // status is involved.
  info.download_url.macos = test_support::closed_loopback_url() + PACKAGE_PATH;
  r = download(info);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, UpdateError::Kind::Network);
}

// A reader that does not keep up holds the download back: when the download has finished, at
// most the channel's capacity of messages can still be waiting.
TEST_F(Download, SlowReaderSlowsTheDownload) {
  big_package(8 * 1024 * 1024);
  auto info = offer();
  ProgressChannel ch(2);
  std::atomic<bool> finished{false};
  std::optional<tl::expected<fs::path, UpdateError>> result;
  // download() blocks its caller, so it gets its own thread while this one plays the slow reader.
  std::thread downloader([&] {
    result = download(info, ch);
    finished = true;
  });
  size_t received = 0;
  size_t received_after_end = 0;
  uint64_t last = 0;
  for (;;) {
    // Sampled before receiving: a message counts as late only if the download had already finished
    // when the wait began. Sampling afterwards would also count messages taken while it was still
    // running.
    bool done_before = finished.load();
    auto p = runtime::block_on(ch.receive());
    // An empty result means the channel is closed and emptied, which is the only way out of the
    // loop.
    if (!p) break;
    ++received;
    if (done_before) ++received_after_end;
    last = p->downloaded;
    std::this_thread::sleep_for(std::chrono::microseconds(200));  // a slow page
  }
  // result is a plain variable written by the other thread; joining first makes it valid to read
  // here.
  downloader.join();
  ASSERT_TRUE(result && *result);
  EXPECT_EQ(last, 8u * 1024 * 1024);
  auto all_requests = svc.requests(PACKAGE_PATH);
  EXPECT_EQ(all_requests.size(), 1u);
  // Every message but the last `capacity` ones was taken while the download was still running.
  EXPECT_GT(received, 2u);
  EXPECT_LE(received_after_end, 2u);
}

TEST_F(Download, AbandonedDownloadStopsAndLeavesNoPackage) {
  // Nobody reads the channel and it holds one message, so a package this large cannot finish
  // before the watcher sees the channel full.
  big_package(64 * 1024 * 1024);
  auto info = offer();
  ProgressChannel ch(1);
  auto race = [&]() -> runtime::Task<size_t> {
    using namespace asio::experimental::awaitable_operators;
    // Ends as soon as the download is held up by the full channel.
    auto watcher = [&]() -> runtime::Task<void> {
      while (ch.size() < 1) co_await runtime::sleep_for(std::chrono::milliseconds(1));
    };
    // The || operator cancels the losing side and waits for it to end, so the download has cleaned
    // up by the time the race returns. Index 1 is the watcher, the second operand.
    auto winner = co_await (download_update(info, ch, "macos") || watcher());
    co_return winner.index();
  };
  EXPECT_EQ(runtime::block_on(race()), 1u);
  EXPECT_TRUE(ch.is_closed());
  EXPECT_FALSE(fs::exists(package_path()));
  EXPECT_TRUE(update_folder().empty()) << "the partial file is removed";
}

TEST_F(Download, ClosedProgressChannelDoesNotStopTheDownload) {
  big_package(1024 * 1024);
  auto info = offer();
  ProgressChannel ch(1);
  // With one slot and no reader an open channel would stall the download; a closed one must make
  // it carry on without reporting.
  ch.close();  // the receiver is gone
  auto r = download(info, ch);
  ASSERT_TRUE(r) << r.error().display();
  EXPECT_EQ(util::sha256_hex(read_file(*r)), *info.sha256.macos);
}

// The package address the record names must be https, or loopback when the service is: over
// plain http anyone on the way could hand over another package.
TEST_F(Download, PackageAddressesOutsideTheRulesAreNeverFetched) {
  const std::string port = std::to_string(svc.port());
  struct Case {
    const char* name;
    std::string package_url;  // the record's; empty: the simulator's own loopback address
    std::string service_url;  // where the record came from; empty: the simulator
  };
  const std::vector<Case> cases{
      // A name (libcurl answers *.localhost with loopback, so it would reach the simulator).
      {"plain http to a name", "http://service.localhost:" + port + PACKAGE_PATH, ""},
      {"plain http to a name holding \"127.\"", "http://127.0.0.1.localhost:" + port + PACKAGE_PATH,
       ""},
      {"loopback package from an https service", "", "https://service.example"},
      {"loopback package from a refused service", "", "http://service.localhost:" + port},
      {"another scheme", "ftp://127.0.0.1:" + port + PACKAGE_PATH, ""},
  };
  for (const auto& c : cases) {
    json settings = json::object();
    if (!c.package_url.empty()) settings["package_url"] = c.package_url;
    auto info = offer(settings);
    // Changed only after the fetch, so the record really comes from the simulator and just the
    // origin that the address rule looks at differs.
    if (!c.service_url.empty()) info.service_url = c.service_url;
    // offer() has itself fetched the record; clearing the log afterwards lets the check below
    // demand that no request of any kind was sent.
    svc.admin_delete("/admin/requests");
    auto r = download(info);
    ASSERT_FALSE(r) << c.name;
    EXPECT_EQ(r.error().kind, UpdateError::Kind::Network) << c.name;
    // rfind with position 0 matches only at the start, so this is a prefix test.
    EXPECT_EQ(r.error().text.rfind("refusing the package address", 0), 0u) << r.error().text;
    EXPECT_TRUE(svc.requests().empty()) << c.name << ": " << svc.requests().dump();
    EXPECT_TRUE(update_folder().empty()) << c.name;
  }
}

// A version far longer than a file name may be still gives a package, under a bounded name.
TEST_F(Download, AVeryLongVersionStillNamesAPackage) {
  const std::string version = "0.8.0-" + std::string(300, 'a');
  auto info = offer({{"latest_version", version}});
  // The 306 characters arrive unshortened, so the bounded name below is the work of the download.
  ASSERT_EQ(info.latest_version, version);
  auto r = download(info);
  ASSERT_TRUE(r) << r.error().display();
  EXPECT_LE(r->filename().string().size(), 100u);
  EXPECT_EQ(r->filename().string().rfind("korvane-client-0.8.0-aaa", 0), 0u) << *r;
  EXPECT_EQ(util::sha256_hex(read_file(*r)), *info.sha256.macos);
  EXPECT_EQ(update_folder(), std::vector<std::string>{r->filename().string()});
  // Found again by the same name: reused without a request.
  ASSERT_EQ(download(info), r);
  EXPECT_EQ(package_requests(), 1u);
}

// The simulator's package, downloaded and installed with the recording stand-ins.
TEST_F(Download, DownloadedPackageInstalls) {
  auto info = offer();
  auto pkg = download(info);
  ASSERT_TRUE(pkg) << pkg.error().display();
  fs::path target = tmp_dir / "Applications" / "Korvane.app";
  write_file(target / "Contents/MacOS/korvane-client", "old");
  SelfUpdateOptions options;
  options.platform = "macos";
  options.executable = target / "Contents/MacOS/korvane-client";
  options.tools = stand_in_swap_tools();
  // The simulator's package and this client carry no Team ID, as in a development build.
  options.signature.development_build = true;
  ScopedEnv path("PATH", tools_dir().string() + ":/usr/bin:/bin");
  ScopedEnv log("KORVANE_TOOLS_LOG", (tmp_dir / "tools.log").string());
  auto done = perform_macos_self_update_blocking(*pkg, options);
  ASSERT_TRUE(done) << done.error().display();
  // The call can return before the swap script is done. The script's disappearance marks the end,
  // and the files are read only after that.
  ASSERT_TRUE(eventually([&] { return !fs::exists(tmp_dir / "korvane-update.sh"); }));
  EXPECT_NE(read_file(target / "Contents/MacOS/korvane-client"), "old");
  EXPECT_TRUE(fs::exists(target / "Contents/Info.plist"));
}

}  // namespace

namespace {

// The service may serve its packages from another host: a redirect to an address a package may
// have is followed (the file is still checked by its digest), any other is refused.
TEST_F(Download, RedirectsToAnotherHostAreFollowedWithinThePackageRules) {
  // The handler reads this at each request, so the loop can redirect elsewhere without a new
  // server. It is declared before the server because the handler refers to it.
  std::string location;
  test_support::LoopbackServer cdn([&](httplib::Server& s) {
    s.Get("/packages/latest", [&](const httplib::Request&, httplib::Response& res) {
      res.status = 302;
      res.set_header("Location", location);
    });
  });
  const std::string port = std::to_string(svc.port());
  struct Case {
    const char* name;
    std::string location;
    bool followed;
  };
  const std::vector<Case> cases{
      {"to the simulator's own port", "http://127.0.0.1:" + port + PACKAGE_PATH, true},
      {"to a name over plain http", "http://service.localhost:" + port + PACKAGE_PATH, false},
  };
  auto pkg = big_package(300 * 1024);
  for (const auto& c : cases) {
    location = c.location;
    auto info = offer({{"package_url", cdn.url("/packages/latest")}});
    svc.admin_delete("/admin/requests");
    auto r = download(info);
    if (c.followed) {
      ASSERT_TRUE(r) << c.name << ": " << r.error().display();
      EXPECT_EQ(util::sha256_hex(read_file(*r)), pkg["sha256"].get<std::string>());
      EXPECT_EQ(package_requests(), 1u) << c.name;
      // A verified package left here would be reused in the next case, which would then succeed
      // without meeting its redirect.
      fs::remove(*r);
    } else {
      ASSERT_FALSE(r) << c.name;
      EXPECT_EQ(r.error().text.rfind("refusing the package address", 0), 0u) << r.error().text;
      EXPECT_EQ(package_requests(), 0u) << c.name;
      EXPECT_TRUE(update_folder().empty()) << c.name;
    }
  }
}

// A package never grows past the size its record gives.
TEST_F(Download, APackageLargerThanItsRecordSaysIsANetworkError) {
  auto pkg = big_package(300 * 1024);
  const uint64_t size = pkg["size"].get<uint64_t>();
  struct Case {
    uint64_t recorded;
    bool kept;
  };
  // The limit is inclusive: of 307200 bytes, a record of 307199 fails and one of 307200 passes.
  for (const auto& c : std::vector<Case>{{size - 1, false}, {size, true}, {1, false}}) {
    auto info = offer();
    ASSERT_TRUE(info.file_size);
    // The digest stays right, so only the size can make the download fail.
    info.file_size->macos = c.recorded;
    auto r = download(info);
    if (c.kept) {
      ASSERT_TRUE(r) << c.recorded << ": " << r.error().display();
      // Without this the last case would reuse the verified file and never reach the size limit.
      fs::remove(*r);
    } else {
      ASSERT_FALSE(r) << c.recorded;
      EXPECT_EQ(r.error().kind, UpdateError::Kind::Network) << c.recorded;
      EXPECT_EQ(r.error().text, http::REPLY_TOO_LARGE);
      EXPECT_TRUE(update_folder().empty()) << c.recorded;
    }
  }
}

}  // namespace
