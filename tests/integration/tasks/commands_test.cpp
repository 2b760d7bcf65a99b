// Push commands end to end: signed in through the simulator, connected to a broker of the
// test's own, the push listener acts on what is published there, and the simulator records what
// the client reported.
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <thread>

#include "api/client.hpp"
#include "push/notification_state.hpp"
#include "runtime/spawn.hpp"
#include "support/client_deps.hpp"
#include "support/linux/devservice.hpp"
#include "support/linux/mosquitto.hpp"
#include "support/linux/page_services.hpp"
#include "support/temp_folder.hpp"
#include "support/waiting.hpp"
#include "tasks/push_listener.hpp"
#include "util/atomic_file.hpp"

namespace {

using test_support::eventually;

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test_support::DevService;

inventory::SystemInfo sample_info() {
  inventory::SystemInfo i;
  i.cpu_model = "Apple M1";
  i.cpu_cores = 8;
  i.cpu_id = "CPU-7";
  i.hostname = "studio";
  i.network_interfaces = {{"Wi-Fi", "aa:bb:cc:dd:ee:ff"}};
  i.motherboard_vendor = "Apple Inc.";
  i.os = "Darwin 14.5";
  inventory::DiskInfo d;
  d.disk_name = "disk0";
  d.smart_status = "Verified";
  d.disk_type = "SSD";
  d.total_gb = 500;
  d.available_gb = 250.25;
  i.disks = {d};
  i.memory_total_gb = 8;
  return i;
}

inventory::SoftwareList sample_list() {
  return {"2026-01-01T10:00:00+08:00", "macos", {{"Safari", "17.5", {}, {}, {}}}, 1};
}

class PushCommands : public ::testing::Test {
 protected:
  PushCommands() {
    setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
    if (broker) svc.admin_post("/admin/mqtt", {{"port", broker->port()}, {"host", "127.0.0.1"}});
    store = std::make_shared<api::SessionManager>(folder / "session.json");
    auto seams = test_support::offline_client_deps("CPU-7");
    seams.mqtt_created = [] { return true; };
    seams.mqtt_disconnect = [this]() -> runtime::Task<void> {
      mqtt.disconnect();
      co_return;
    };
    client =
        std::make_unique<api::ApiClient>(api::ApiClient::Options{svc.base_url(), store, seams});
    auto login = runtime::block_on(client->login("demo", "demo", false));
    EXPECT_TRUE(login && login->success);
    auto info = store->get_mqtt_info();
    EXPECT_TRUE(info.has_value());
    if (info && broker) {
      device_id = info->device_id;
      EXPECT_TRUE(broker->set_user(info->device_id, info->token));
      auto r =
          runtime::block_on(mqtt.connect(info->host, info->port, info->device_id, info->token));
      EXPECT_TRUE(r.has_value());
      // What is published from now on reaches the client.
      EXPECT_TRUE(broker->wait_subscribed(push::CLIENT_ID_PREFIX + device_id, "broadcast/#"))
          << broker->log();
    }

    events.emplace(page_services.events.get_or_init().subscribe());

    auto& record = page_services.services;
    record.notify = [this](const std::string& t, const std::string& b) {
      if (t == "throw") throw std::runtime_error("notification service gone");
      std::lock_guard lock(m);
      shown.emplace_back(t, b);
      logouts_when_shown.push_back(svc.requests("/logout").size());
    };
    record.api = client.get();
    record.collect_system_info = [this] {
      ++collections;
      std::unique_lock lock(m);
      collect_gate.wait(lock, [&] { return collect_open; });
      return sample_info();
    };
    record.software.collect = []() -> services::Software::Result { return sample_list(); };
    runtime::spawn(rt.executor(), tasks::run_push_listener(record, {.poll = 50ms}),
                   "push listener");
  }
  ~PushCommands() override {
    rt.stop();
    mqtt.disconnect();
  }

  // Publishes the payloads in order, one message each.
  void push_all(const std::vector<nlohmann::json>& payloads) {
    ASSERT_TRUE(broker);
    std::vector<std::string> lines;
    for (const auto& p : payloads) lines.push_back(p.dump());
    test_support::publish_lines(*broker, "publisher", "pw", "device/" + device_id + "/push", lines);
  }
  void push(const nlohmann::json& payload) { push_all({payload}); }
  size_t reports(const char* kind) { return svc.admin_get("/admin/reports")[kind].size(); }

  test_support::TempFolder temp;
  fs::path folder = temp.path();
  std::unique_ptr<test_support::Mosquitto> broker =
      test_support::Mosquitto::start({{{"publisher", "pw"}}, {}});
  DevService svc;
  // The record the tasks are given; the test replaces the members it drives.
  test_support::PageServices page_services;
  std::shared_ptr<api::SessionManager> store;
  std::unique_ptr<api::ApiClient> client;
  // The record's push client, connected by the test.
  push::MqttClient& mqtt = page_services.mqtt.get_or_init();
  std::string device_id;
  std::mutex m;
  std::vector<std::pair<std::string, std::string>> shown;
  std::vector<size_t> logouts_when_shown;
  std::optional<push::EventChannel::Receiver> events;
  std::atomic<int> collections{0};
  std::condition_variable collect_gate;
  bool collect_open = true;  // guarded by m
  // Kept until the process ends: the connection's thread ends on its own a moment after
  // `disconnect()`, and closing its channel then wakes the listener waiting in this runtime.
  runtime::Runtime& rt = *new runtime::Runtime();
};

}  // namespace

TEST_F(PushCommands, CollectHardwareSendsAReportMatchingTheRecord) {
  push({{"type", "CollectHardware"}, {"payload", {{"cpu_id", "x"}, {"timestamp", "t"}}}});
  push({{"type", "CollectHardware"}, {"payload", {{"cpu_id", "x"}, {"timestamp", "t"}}}});
  ASSERT_TRUE(eventually([&] { return reports("hardware_reports") == 2; }));
  auto sent = svc.admin_get("/admin/reports")["hardware_reports"][0];
  auto expected = nlohmann::json::parse(api::hardware_report_body(sample_info()).dump());
  EXPECT_EQ(sent, expected);
  EXPECT_EQ(collections.load(), 2);
}

// A burst of one command kind runs one task and at most one more after it, not one per message.
TEST_F(PushCommands, ABurstOfCollectHardwareYieldsTwoReports) {
  {
    std::lock_guard lock(m);
    collect_open = false;  // the first collection hangs until the whole burst has arrived
  }
  const nlohmann::json collect{{"type", "CollectHardware"},
                               {"payload", {{"cpu_id", "x"}, {"timestamp", "t"}}}};
  std::vector<nlohmann::json> burst(300, collect);
  burst.push_back(
      {{"type", "Notification"}, {"payload", {{"title", "end"}, {"message", "of burst"}}}});
  push_all(burst);
  ASSERT_TRUE(eventually([&] {
    std::lock_guard lock(m);
    return !shown.empty();  // messages are handled in order: the burst is behind us
  }));
  {
    std::lock_guard lock(m);
    collect_open = true;
  }
  collect_gate.notify_all();
  ASSERT_TRUE(eventually([&] { return reports("hardware_reports") == 2; }));
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(reports("hardware_reports"), 2u);
  EXPECT_EQ(collections.load(), 2);
}

// A message whose handling throws is logged and skipped; the ones after it are still handled.
TEST_F(PushCommands, AFailingMessageDoesNotStopTheListener) {
  push({{"type", "Notification"}, {"payload", {{"title", "throw"}, {"message", "x"}}}});
  push({{"type", "Notification"}, {"payload", {{"title", "after"}, {"message", "y"}}}});
  ASSERT_TRUE(eventually([&] {
    std::lock_guard lock(m);
    return !shown.empty();
  }));
  std::lock_guard lock(m);
  EXPECT_EQ(shown[0].first, "after");
}

TEST_F(PushCommands, RequestHeartbeatSendsAHeartbeat) {
  push({{"type", "RequestHeartbeat"}, {"payload", {{"cpu_id", "x"}, {"timestamp", "t"}}}});
  ASSERT_TRUE(eventually([&] { return reports("heartbeats") == 1; }));
  auto hb = svc.admin_get("/admin/reports")["heartbeats"][0];
  EXPECT_EQ(hb["cpu_id"], "CPU-7");
  EXPECT_EQ(hb["device_id"], device_id);
}

TEST_F(PushCommands, CollectSoftwareSavesTheCacheAndUploads) {
  push({{"type", "CollectSoftware"}, {"payload", {{"cpu_id", "x"}, {"timestamp", "t"}}}});
  ASSERT_TRUE(eventually([&] { return reports("software_lists") == 1; }));
  auto sent = svc.admin_get("/admin/reports")["software_lists"][0];
  EXPECT_EQ(sent["total_count"], 1);
  EXPECT_EQ(sent["software"][0]["name"], "Safari");
  auto cached = inventory::load_software_cache_blocking();
  ASSERT_TRUE(cached) << cached.error();
  EXPECT_EQ(*cached, sample_list());
}

// The cache cannot be written (its folder's name is taken by a file): the list is uploaded all
// the same.
TEST_F(PushCommands, CollectSoftwareUploadsWhenTheCacheCannotBeSaved) {
  std::ofstream(folder / "korvane_client") << "not a folder";
  push({{"type", "CollectSoftware"}, {"payload", {{"cpu_id", "x"}, {"timestamp", "t"}}}});
  ASSERT_TRUE(eventually([&] { return reports("software_lists") == 1; }));
  auto sent = svc.admin_get("/admin/reports")["software_lists"][0];
  EXPECT_EQ(sent["software"][0]["name"], "Safari");
  EXPECT_FALSE(inventory::load_software_cache_blocking());
}

// Each command kind keeps its own bound: a heartbeat asked for while a hardware collection hangs
// goes out at once, and so does the held report once the collection is let go.
TEST_F(PushCommands, AHeartbeatIsSentWhileAHardwareCollectionIsHeld) {
  {
    std::lock_guard lock(m);
    collect_open = false;
  }
  // Let go however the test ends: a collection left waiting would outlive the fixture.
  std::shared_ptr<void> release(nullptr, [this](void*) {
    {
      std::lock_guard lock(m);
      collect_open = true;
    }
    collect_gate.notify_all();
  });
  push({{"type", "CollectHardware"}, {"payload", {{"cpu_id", "x"}, {"timestamp", "t"}}}});
  ASSERT_TRUE(eventually([&] { return collections.load() == 1; }));
  push({{"type", "RequestHeartbeat"}, {"payload", {{"cpu_id", "x"}, {"timestamp", "t"}}}});
  ASSERT_TRUE(eventually([&] { return reports("heartbeats") == 1; }));
  EXPECT_EQ(reports("hardware_reports"), 0u);
  {
    std::lock_guard lock(m);
    collect_open = true;
  }
  collect_gate.notify_all();
  ASSERT_TRUE(eventually([&] { return reports("hardware_reports") == 1; }));
  EXPECT_EQ(reports("heartbeats"), 1u);
}

TEST_F(PushCommands, NotificationIsShownAndBroadcast) {
  push({{"type", "VersionUpdate"},
        {"payload",
         {{"version", "9"},
          {"download_url", "u"},
          {"release_notes", "n"},
          {"is_mandatory", true}}}});
  push({{"type", "Notification"}, {"payload", {{"title", "維護通知"}, {"message", "今晚維護"}}}});
  auto event = runtime::block_on(events->receive());
  ASSERT_TRUE(event);
  EXPECT_EQ(*event, push::NotificationEvent(push::NewNotification{"維護通知", "今晚維護"}));
  std::lock_guard lock(m);
  ASSERT_EQ(shown.size(), 1u);  // the version message showed nothing
  EXPECT_EQ(shown[0], std::make_pair(std::string("維護通知"), std::string("今晚維護")));
}

TEST_F(PushCommands, ForceLogoutNotifiesFirstThenSignsOutAndDisconnects) {
  ASSERT_TRUE(store->has_valid_session());
  push({{"type", "ForceLogout"}, {"payload", {{"reason", "帳號已停用"}}}});
  auto event = runtime::block_on(events->receive());
  ASSERT_TRUE(event);
  EXPECT_EQ(*event, push::NotificationEvent(push::ForcedLogout{"帳號已停用"}));
  {
    std::lock_guard lock(m);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].first, "強制登出");
    EXPECT_EQ(shown[0].second, "帳號已停用");
    EXPECT_EQ(logouts_when_shown[0], 0u);  // shown before the sign-out call
  }
  EXPECT_EQ(svc.requests("/logout").size(), 1u);
  EXPECT_FALSE(store->has_valid_session());
  EXPECT_FALSE(store->get_mqtt_info());
  EXPECT_FALSE(mqtt.connected());
}

// A listener that fails outside any one message is started again.
TEST(PushListener, RestartsAfterAFailure) {
  runtime::Runtime rt;
  std::atomic<int> polls{0};
  test_support::PageServices s;
  s.services.sleep = [&](std::chrono::steady_clock::duration d) {
    if (++polls == 1) throw std::runtime_error("out of threads");
    return runtime::sleep_for(d);
  };
  runtime::spawn(rt.executor(), tasks::run_push_listener(s.services, {.poll = 1ms}),
                 "push listener");
  EXPECT_TRUE(eventually([&] { return polls.load() >= 3; }, 5s));
  rt.stop();
}
