// The device reporting calls against the service simulator over real HTTP on loopback.
#include <gtest/gtest.h>

#include <filesystem>

#include "api/client.hpp"
#include "inventory/software_info.hpp"
#include "inventory/system_info.hpp"
#include "support/client_deps.hpp"
#include "support/linux/devservice.hpp"
#include "support/temp_folder.hpp"

namespace {

namespace fs = std::filesystem;
using test_support::DevService;

inventory::SystemInfo sample_info() {
  inventory::SystemInfo i;
  i.cpu_model = "Apple M2";
  i.cpu_cores = 8;
  i.cpu_id = "CPU-42";
  i.system_type = "arm64";
  i.hostname = "mac-mini";
  i.network_interfaces = {{"Wi-Fi", "aa:bb:cc:dd:ee:ff"}, {"Ethernet", "11:22:33:44:55:66"}};
  i.internal_ip = "192.168.1.5";
  i.external_ip = "";
  i.motherboard_vendor = "Apple Inc.";
  i.motherboard_model = "Mac14,3";
  i.motherboard_serial = "SER1";
  i.os = "Darwin 14.5";
  i.graphics_card = "Apple M2";
  inventory::DiskInfo d;
  d.disk_name = "disk3";
  d.disk_model = "APPLE SSD";
  d.mount_point = "/";
  d.file_system = "apfs";
  d.smart_status = "Verified";
  d.disk_type = "SSD";
  d.total_gb = 494.38;
  d.available_gb = 120.5;
  i.disks = {d};
  i.memory_total_gb = 16.0;
  return i;
}

class ReportingCalls : public ::testing::Test {
 protected:
  ReportingCalls() {
    store = std::make_shared<api::SessionManager>(folder / "session.json");
    seams = test_support::offline_client_deps("CPU-42");
  }
  api::ApiClient client(const std::string& base) { return api::ApiClient({base, store, seams}); }
  api::ApiClient signed_in() {
    auto c = client(svc.base_url());
    auto r = run(c.login("demo", "demo", false));
    EXPECT_TRUE(r && r->success);
    return c;
  }
  template <class T>
  static T run(runtime::Task<T> t) {
    return runtime::block_on(std::move(t));
  }
  void reply(const std::string& method, const std::string& path, int status,
             const std::string& body) {
    svc.set_reply(method, path, status, body, "application/json");
  }

  test_support::TempFolder temp;
  fs::path folder = temp.path();
  std::shared_ptr<api::SessionManager> store;
  api::ClientDeps seams;
  DevService svc;
};

}  // namespace

TEST_F(ReportingCalls, HardwareReportBodyIsBuiltFieldByFieldInKeyOrder) {
  auto c = signed_in();
  ASSERT_TRUE(run(c.submit_hardware_report(sample_info())));
  auto sent = svc.requests("/api/device/hardware-report");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(
      sent[0]["body"].get<std::string>(),
      R"({"cpu_cores":8,"cpu_id":"CPU-42","cpu_model":"Apple M2","disks":[{"available_gb":120.5,)"
      R"("disk_type":"SSD","model":"APPLE SSD","name":"disk3","serial":"","size_gb":494.38,)"
      R"("smart_status":"Verified"}],"external_ip":"","graphics_card":"Apple M2",)"
      R"("hostname":"mac-mini","internal_ip":"192.168.1.5","memory_total_gb":16.0,)"
      R"("memory_total_slots":null,"memory_used_slots":null,"motherboard_model":"Mac14,3",)"
      R"("motherboard_serial":"SER1","motherboard_vendor":"Apple Inc.",)"
      R"("network_interfaces":[{"ip":"","mac":"aa:bb:cc:dd:ee:ff","name":"Wi-Fi"},)"
      R"({"ip":"","mac":"11:22:33:44:55:66","name":"Ethernet"}],"os_name":"Darwin",)"
      R"("os_version":"14.5"})");
  EXPECT_EQ(DevService::header(sent[0], "Content-Type"), "application/json");
  EXPECT_FALSE(DevService::header(sent[0], "Cookie").empty());
}

TEST_F(ReportingCalls, OperatingSystemTextSplitsIntoNameAndVersion) {
  struct Case {
    const char* os;
    const char* name;
    const char* version;
  };
  for (auto [os, name, version] : std::vector<Case>{{"Darwin 14.5", "Darwin", "14.5"},
                                                    {"Unknown", "Unknown", ""},
                                                    {"", "", ""},
                                                    {"macOS 14.5 23F79", "macOS", "14.5"},
                                                    {"a  b", "a", ""}}) {
    auto [n, v] = api::split_os(os);
    EXPECT_EQ(n, name) << os;
    EXPECT_EQ(v, version) << os;
  }
  auto c = signed_in();
  auto info = sample_info();
  info.os = "Unknown";
  info.disks.clear();
  info.network_interfaces = {{"Default", "00:00:00:00:00:00"}};
  ASSERT_TRUE(run(c.submit_hardware_report(info)));
  auto body = nlohmann::json::parse(
      svc.requests("/api/device/hardware-report")[0]["body"].get<std::string>());
  EXPECT_EQ(body["os_name"], "Unknown");
  EXPECT_EQ(body["os_version"], "");
  EXPECT_EQ(body["disks"], nlohmann::json::array());
  EXPECT_EQ(body["network_interfaces"].size(), 1u);
}

TEST_F(ReportingCalls, StatusAndTransportErrorsArePlainTexts) {
  auto c = signed_in();
  reply("POST", "/api/device/hardware-report", 503, "{}");
  auto r = run(c.submit_hardware_report(sample_info()));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "HTTP 503 Service Unavailable");

  reply("POST", "/api/device/software-list", 400, "bad");
  inventory::SoftwareList list{"2026-01-01T10:00:00+08:00", "macos", {}, 0};
  auto u = run(c.upload_software_list(list));
  ASSERT_FALSE(u);
  EXPECT_EQ(u.error(), "HTTP 400 Bad Request - bad");

  reply("POST", "/api/device/disk-alert", 500, "");
  auto d = run(c.submit_disk_alert("c", "d", "m", "Failing", nlohmann::json::object()));
  ASSERT_FALSE(d);
  EXPECT_EQ(d.error(), "HTTP 500 Internal Server Error");

  auto down = client(test_support::closed_loopback_url());
  auto t = run(down.get_collection_config());
  ASSERT_FALSE(t);
  EXPECT_FALSE(t.error().empty());
  EXPECT_EQ(t.error().find("網路錯誤"), std::string::npos);  // no prefix on these texts
}

TEST_F(ReportingCalls, HeartbeatSendsProcessorAndDeviceAndReadsTheInterval) {
  auto c = signed_in();
  auto r = run(c.send_heartbeat());
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(*r, 300);
  auto sent = svc.requests("/api/device/heartbeat");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]["body"].get<std::string>(),
            R"({"cpu_id":"CPU-42","device_id":")" + store->get_or_create_device_id() + R"("})");

  struct Case {
    std::string reply;
    std::string error_contains;
  };
  for (const auto& [body, error] : std::vector<Case>{
           {R"({"success":false,"next_interval_sec":60})", "心跳失敗"},
           {R"({"success":true})", "next_interval_sec"},
           {R"({"success":true,"next_interval_sec":4294967296})", "next_interval_sec"},
           {"not json", "解析錯誤: the reply is not valid JSON"}}) {
    reply("POST", "/api/device/heartbeat", 200, body);
    auto h = run(c.send_heartbeat());
    ASSERT_FALSE(h) << body;
    EXPECT_NE(h.error().find(error), std::string::npos) << h.error();
  }
  reply("POST", "/api/device/heartbeat", 200, R"({"success":false,"next_interval_sec":60})");
  EXPECT_EQ(run(c.send_heartbeat()).error(), "心跳失敗");

  auto failing_deps = seams;
  failing_deps.collect_cpu_id = []() -> std::string { throw std::runtime_error("probe died"); };
  failing_deps.cpu_id = [] { return std::string("x"); };
  api::ApiClient failing({svc.base_url(), store, failing_deps});
  auto f = run(failing.send_heartbeat());
  ASSERT_FALSE(f);
  EXPECT_EQ(f.error(), "收集系統資訊失敗: probe died");
}

TEST_F(ReportingCalls, SoftwareListAndDiskAlertBodies) {
  auto c = signed_in();
  inventory::SoftwareList list{
      "2026-01-01T10:00:00+08:00",
      "macos",
      {{"Safari", "17.5", std::nullopt, std::nullopt, "/Applications/Safari.app"},
       {"Notes", "4.11", "Apple", "2026-01-01", std::nullopt}},
      2};
  ASSERT_TRUE(run(c.upload_software_list(list)));
  EXPECT_EQ(svc.requests("/api/device/software-list")[0]["body"].get<std::string>(),
            R"({"collected_at":"2026-01-01T10:00:00+08:00","cpu_id":"CPU-42","os_type":"macos",)"
            R"("software":[{"install_location":"/Applications/Safari.app","name":"Safari",)"
            R"("version":"17.5"},{"install_date":"2026-01-01","name":"Notes","publisher":"Apple",)"
            R"("version":"4.11"}],"total_count":2})");

  auto disk = sample_info().disks[0];
  disk.smart_status = "Failing";
  ASSERT_TRUE(run(c.submit_disk_alert("CPU-42", disk.disk_name, disk.disk_model, disk.smart_status,
                                      api::smart_details_of(disk))));
  EXPECT_EQ(svc.requests("/api/device/disk-alert")[0]["body"].get<std::string>(),
            R"({"cpu_id":"CPU-42","disk_model":"APPLE SSD","disk_name":"disk3","disk_serial":"",)"
            R"("smart_details":{"available_gb":120.5,"disk_type":"SSD","file_system":"apfs",)"
            R"("mount_point":"/","total_gb":494.38},"smart_status":"Failing"})");
}

TEST_F(ReportingCalls, CollectionConfigurationIsRead) {
  auto c = signed_in();
  reply(
      "GET", "/api/collection-config", 200,
      R"({"success":false,"extra":1,"config":{"id":3,"config_name":"n","collection_mode":"monthly",)"
      R"("interval_days":null,"monthly_hour":9,"scheduled_times":{"a":[1]},"is_enabled":true,)"
      R"("use_hash_distribution":true,"created_at":"c","updated_at":"u"}})");
  auto r = run(c.get_collection_config());
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->id, 3);
  EXPECT_EQ(r->collection_mode, "monthly");
  EXPECT_FALSE(r->interval_days);
  EXPECT_FALSE(r->monthly_dates);
  EXPECT_EQ(r->monthly_hour, 9);
  EXPECT_EQ(*r->scheduled_times, nlohmann::json::parse(R"({"a":[1]})"));
  EXPECT_TRUE(r->use_hash_distribution);

  reply("GET", "/api/collection-config", 200,
        R"({"success":true,"config":{"id":3,"config_name":"n","collection_mode":"interval",)"
        R"("use_hash_distribution":true,"created_at":"c","updated_at":"u"}})");
  auto missing = run(c.get_collection_config());
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.error().find("is_enabled"), std::string::npos) << missing.error();

  reply("GET", "/api/collection-config", 200,
        R"({"success":true,"config":{"id":3,"config_name":"n","collection_mode":"interval",)"
        R"("monthly_dates":[1,"2"],"is_enabled":true,"use_hash_distribution":true,)"
        R"("created_at":"c","updated_at":"u"}})");
  EXPECT_FALSE(run(c.get_collection_config()));
}
