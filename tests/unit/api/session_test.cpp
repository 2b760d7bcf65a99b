#include "api/session.hpp"

#include <sys/stat.h>

#include <atomic>
#include <fstream>
#include <regex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/temp_folder.hpp"
#include "util/atomic_file.hpp"

namespace api {
namespace {

namespace fs = std::filesystem;

constexpr int64_t T = 1'760'000'000;

struct FakeClock {
  std::shared_ptr<std::atomic<int64_t>> now = std::make_shared<std::atomic<int64_t>>(T);
  SessionManager::Clock clock() const {
    auto n = now;
    return [n] { return n->load(); };
  }
};

class SessionStoreTest : public ::testing::Test {
 protected:
  fs::path file() const { return tmp.path() / SESSION_DIR_NAME / SESSION_FILE_NAME; }
  std::unique_ptr<SessionManager> open() {
    return std::make_unique<SessionManager>(file(), clock.clock());
  }
  void write_raw(const std::string& text) {
    fs::create_directories(file().parent_path());
    std::ofstream(file(), std::ios::binary) << text;
  }
  std::string read_raw() const { return util::read_file(file()).value(); }

  test_support::TempFolder tmp;
  FakeClock clock;
};

TEST_F(SessionStoreTest, WritesTheExactFileFormat) {
  auto store = open();
  ASSERT_TRUE(store->save_session("tal-session=abc", std::string("示範使用者"),
                                  "0f8e2a4c-1b3d-4e5f-8a9b-0c1d2e3f4a5b", false));
  ASSERT_TRUE(store->save_mqtt_info("tok", "127.0.0.1", 1883));
  const std::string expected =
      "{\n"
      "  \"session_cookie\": \"tal-session=abc\",\n"
      "  \"user_name\": \"示範使用者\",\n"
      "  \"device_id\": \"0f8e2a4c-1b3d-4e5f-8a9b-0c1d2e3f4a5b\",\n"
      "  \"remember_me\": false,\n"
      "  \"expires_at\": 1760043200,\n"
      "  \"mqtt_token\": \"tok\",\n"
      "  \"mqtt_host\": \"127.0.0.1\",\n"
      "  \"mqtt_port\": 1883\n"
      "}";
  EXPECT_EQ(read_raw(), expected);
}

TEST_F(SessionStoreTest, ClearWritesNullsAndKeepsDeviceIdAndRememberMe) {
  auto store = open();
  ASSERT_TRUE(store->save_session("tal-session=abc", std::string("demo"), "dev-1", true));
  ASSERT_TRUE(store->save_mqtt_info("tok", "127.0.0.1", 1883));
  ASSERT_TRUE(store->clear());
  const std::string expected =
      "{\n"
      "  \"session_cookie\": null,\n"
      "  \"user_name\": null,\n"
      "  \"device_id\": \"dev-1\",\n"
      "  \"remember_me\": true,\n"
      "  \"expires_at\": null,\n"
      "  \"mqtt_token\": null,\n"
      "  \"mqtt_host\": null,\n"
      "  \"mqtt_port\": null\n"
      "}";
  EXPECT_EQ(read_raw(), expected);
  EXPECT_FALSE(store->has_valid_session());
  EXPECT_EQ(store->get_or_create_device_id(), "dev-1");
}

TEST_F(SessionStoreTest, FirstRunCreatesAStableDeviceId) {
  {
    auto store = open();
    EXPECT_FALSE(fs::exists(file()));
    EXPECT_FALSE(store->has_valid_session());
    EXPECT_EQ(store->get_cookie(), std::nullopt);
    const std::string id = store->get_or_create_device_id();
    EXPECT_TRUE(std::regex_match(
        id, std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")))
        << id;
    EXPECT_EQ(store->get_or_create_device_id(), id);
    EXPECT_TRUE(fs::exists(file()));
  }
  auto first = parse_session_data(read_raw()).value().device_id;
  EXPECT_EQ(open()->get_or_create_device_id(), first);
}

TEST_F(SessionStoreTest, SessionIsCurrentThroughItsLastSecond) {
  auto store = open();
  ASSERT_TRUE(store->save_session("tal-session=abc", std::string("demo"), "dev-1", false));
  ASSERT_TRUE(store->save_mqtt_info("tok", "127.0.0.1", 1883));
  EXPECT_EQ(store->snapshot().expires_at, T + SESSION_LIFETIME_SECS);

  struct Case {
    int64_t at;
    bool current;
  };
  for (auto c : {Case{T, true}, Case{T + 43199, true}, Case{T + 43200, true},
                 Case{T + 43201, false}, Case{T + 100000, false}}) {
    *clock.now = c.at;
    SCOPED_TRACE(c.at);
    EXPECT_EQ(store->has_valid_session(), c.current);
    EXPECT_EQ(store->get_cookie().has_value(), c.current);
    EXPECT_EQ(store->get_mqtt_info().has_value(), c.current);
    EXPECT_EQ(store->get_user_name(), std::optional<std::string>("demo"));
  }
  // Expiry only stops the reporting; nothing is cleared.
  EXPECT_EQ(store->snapshot().session_cookie, std::optional<std::string>("tal-session=abc"));
}

TEST_F(SessionStoreTest, RememberMeNeverExpires) {
  auto store = open();
  ASSERT_TRUE(store->save_session("tal-session=abc", std::nullopt, "dev-1", true));
  EXPECT_EQ(store->snapshot().expires_at, std::nullopt);
  EXPECT_NE(read_raw().find("\"expires_at\": null"), std::string::npos);
  *clock.now = T + 10 * 365 * 86400;
  EXPECT_EQ(store->get_cookie(), std::optional<std::string>("tal-session=abc"));
}

TEST_F(SessionStoreTest, SaveSessionLeavesBrokerCredentialsAlone) {
  auto store = open();
  ASSERT_TRUE(store->save_mqtt_info("tok", "broker.local", 8883));
  ASSERT_TRUE(store->save_session("tal-session=abc", std::nullopt, "dev-9", true));
  EXPECT_EQ(store->get_mqtt_info(), (StoredMqttInfo{"tok", "broker.local", 8883, "dev-9"}));
}

TEST_F(SessionStoreTest, MqttInfoNeedsTokenHostAndPort) {
  write_raw(R"({"session_cookie":"tal-session=x","device_id":"d","remember_me":true,)"
            R"("mqtt_token":"tok","mqtt_host":"h"})");
  auto store = open();
  EXPECT_TRUE(store->has_valid_session());
  EXPECT_EQ(store->get_mqtt_info(), std::nullopt);
}

TEST_F(SessionStoreTest, LoadsWhatItCanAndFallsBackToTheDefault) {
  struct Case {
    const char* name;
    const char* text;
    bool loads;
  };
  const Case cases[] = {
      {"unknown key",
       R"({"session_cookie":"tal-session=x","device_id":"d","remember_me":false,"extra":[1]})",
       true},
      {"nulls and absences", R"({"device_id":"d","remember_me":true,"user_name":null})", true},
      {"missing device_id", R"({"session_cookie":"tal-session=x","remember_me":false})", false},
      {"missing remember_me", R"({"session_cookie":"tal-session=x","device_id":"d"})", false},
      {"wrong type", R"({"device_id":"d","remember_me":"yes"})", false},
      {"port out of range", R"({"device_id":"d","remember_me":true,"mqtt_port":70000})", false},
      {"not JSON", "session", false},
      {"empty", "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    write_raw(c.text);
    auto store = open();
    if (c.loads) {
      EXPECT_EQ(store->snapshot().device_id, "d");
    } else {
      EXPECT_EQ(store->snapshot(), SessionData{});
    }
  }
}

TEST_F(SessionStoreTest, CrashBeforeRenameLeavesTheOldFile) {
  auto store = open();
  ASSERT_TRUE(store->save_session("tal-session=old", std::string("demo"), "dev-1", true));
  const std::string before = read_raw();

  store->simulate_crash_before_rename(true);
  ASSERT_TRUE(store->save_session("tal-session=new", std::string("other"), "dev-2", true));
  EXPECT_EQ(read_raw(), before);

  auto reopened = open();
  EXPECT_EQ(reopened->get_cookie(), std::optional<std::string>("tal-session=old"));
  EXPECT_EQ(reopened->get_or_create_device_id(), "dev-1");
}

// A save killed before its rename leaves its temporary file (cookie and token in it): the next
// start removes it and keeps the session file and anything else in the folder.
TEST_F(SessionStoreTest, LeftoverTemporaryFilesAreRemovedAtStart) {
  {
    auto store = open();
    ASSERT_TRUE(store->save_session("tal-session=old", std::nullopt, "dev-1", true));
    store->simulate_crash_before_rename(true);
    ASSERT_TRUE(store->save_session("tal-session=new", std::nullopt, "dev-1", true));
  }
  const fs::path dir = file().parent_path();
  std::ofstream(dir / "notes.txt") << "not ours";
  auto leftovers = [&] {
    std::vector<std::string> out;
    for (auto& e : fs::directory_iterator(dir)) {
      auto name = e.path().filename().string();
      if (name.rfind(std::string(SESSION_FILE_NAME) + ".tmp-", 0) == 0) out.push_back(name);
    }
    return out;
  };
  ASSERT_EQ(leftovers().size(), 1u) << "the interrupted save left no temporary file";

  auto reopened = open();
  EXPECT_TRUE(leftovers().empty());
  EXPECT_EQ(reopened->get_cookie(), std::optional<std::string>("tal-session=old"));
  EXPECT_TRUE(fs::exists(dir / "notes.txt"));
}

TEST_F(SessionStoreTest, FileIsOwnerOnly) {
  auto store = open();
  ASSERT_TRUE(store->save_session("tal-session=abc", std::nullopt, "dev-1", false));
  struct stat st {};
  ASSERT_EQ(::stat(file().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600);
  ASSERT_EQ(::stat(file().parent_path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700);
  // Rewrites keep the mode.
  ASSERT_TRUE(store->clear());
  ASSERT_EQ(::stat(file().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600);
}

TEST_F(SessionStoreTest, WriteFailureReturnsTheErrorAndKeepsTheNewValues) {
  // A regular file where the folder should be: neither the folder nor the file can be made.
  std::ofstream(tmp.path() / "blocker") << "x";
  SessionManager store(tmp.path() / "blocker" / SESSION_FILE_NAME, clock.clock());
  auto r = store.save_session("tal-session=abc", std::string("demo"), "dev-1", true);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "Not a directory");
  EXPECT_EQ(store.get_cookie(), std::optional<std::string>("tal-session=abc"));
  auto cleared = store.clear();
  EXPECT_FALSE(cleared);
  EXPECT_EQ(store.get_cookie(), std::nullopt);
  // The device id is still handed out even though it cannot be saved.
  EXPECT_EQ(store.get_or_create_device_id(), "dev-1");
}

TEST_F(SessionStoreTest, ConcurrentWritersLeaveTheLastStateInTheFile) {
  auto store = open();
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&store, t] {
      for (int i = 0; i < 10; ++i)
        (void)store->save_mqtt_info("tok", "h", static_cast<uint16_t>(t * 100 + i));
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(parse_session_data(read_raw()).value(), store->snapshot());
}

TEST(SessionPath, LivesInTheConfigFolder) {
  test_support::TempFolder tmp;
  ::setenv("XDG_CONFIG_HOME", tmp.path().c_str(), 1);
  auto p = SessionManager::default_path();
#ifndef __APPLE__
  EXPECT_EQ(p, tmp.path() / "korvane-customer-desktop" / "session.json");
#endif
  auto store = SessionManager::create();
  EXPECT_EQ(store->file_path(), p);
  EXPECT_TRUE(fs::is_directory(p.parent_path()));
  ::unsetenv("XDG_CONFIG_HOME");
}

}  // namespace
}  // namespace api
