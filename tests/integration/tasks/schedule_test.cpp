// The scheduled hardware report and the daily disk check in simulated time: the tasks' clock and
// sleeps are fakes that jump ahead at once, while the reports go to the simulator over HTTP.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "api/client.hpp"
#include "support/client_deps.hpp"
#include "support/linux/devservice.hpp"
#include "support/linux/page_services.hpp"
#include "support/temp_folder.hpp"
#include "tasks/disk_check.hpp"
#include "tasks/schedule.hpp"
#include "util/atomic_file.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono;
using test_support::DevService;

// Thrown by the fake sleep to leave a task that otherwise loops on. It doesn't derive from
// std::exception, so a handler for that type inside a task would let it pass through to
// simulate().
struct EndOfSimulation {};

// Only the name and the SMART status vary between disks. The other fields are fixed, and the mount
// point "/" is read back from the alert in the disk check test.
inventory::DiskInfo disk(std::string name, std::string status) {
  inventory::DiskInfo d;
  d.disk_name = std::move(name);
  d.disk_model = "Model";
  d.smart_status = std::move(status);
  d.disk_type = "SSD";
  d.mount_point = "/";
  d.file_system = "apfs";
  d.total_gb = 100;
  d.available_gb = 50;
  return d;
}

// Each test signs in, configures the simulator, sets the clock and the end, then runs a task
// through simulate(). The tasks see only the fakes placed in seams, while the reports they send
// are read back from svc.
class Scheduled : public ::testing::Test {
 protected:
  Scheduled() {
    store = std::make_shared<api::SessionManager>(folder / "session.json");
    client = std::make_unique<api::ApiClient>(
        api::ApiClient::Options{svc.base_url(), store, test_support::offline_client_deps()});
    seams.api = client.get();
    // The fakes capture this and read the members at call time, so a test can change cpu_id, disks
    // or the clock between two runs without building anything again.
    seams.config_dir = [this] { return std::optional<fs::path>(folder); };
    seams.collect_system_info = [this] {
      // Counts every call, including one whose result only supplies the processor id, so a test
      // can tell how often the task gathered data and not just how often it reported.
      ++collections;
      inventory::SystemInfo i;
      i.cpu_id = cpu_id;
      i.os = "Darwin 14.5";
      i.disks = disks;
      return i;
    };
    seams.now = [this] { return now; };
    // Advances the clock instead of waiting. The duration is cut to whole seconds, so a sleep
    // shorter than one second would leave the clock where it was.
    seams.sleep = [this](steady_clock::duration d) -> runtime::Task<void> {
      now.time_of_day += duration_cast<seconds>(d);
      // Keeps time_of_day below 24 hours, carrying whole days into the date: 18:00 plus 12 hours
      // is 30 hours, which becomes 06:00 on the next day. The loop also covers sleeps of several
      // days.
      while (now.time_of_day >= days(1)) {
        now.time_of_day -= days(1);
        now.date += days(1);
      }
      // The end is exclusive: a sleep that lands exactly on it stops the run, so nothing happens
      // at the end time itself.
      if (now.date + now.time_of_day >= end) throw EndOfSimulation{};
      co_return;
    };
  }
  void sign_in() {
    auto r = runtime::block_on(client->login("demo", "demo", false));
    ASSERT_TRUE(r && r->success);
  }
  void configure(const nlohmann::json& config) {
    nlohmann::json c = {{"id", 1},
                        {"config_name", "default"},
                        {"is_enabled", true},
                        {"use_hash_distribution", false},
                        {"created_at", "2026-01-01T00:00:00Z"},
                        {"updated_at", "2026-01-01T00:00:00Z"}};
    // Keys given by the test overwrite the defaults above, which is how a test turns off
    // is_enabled or turns on use_hash_distribution.
    c.update(config);
    svc.admin_post("/admin/collection-config", c);
  }
  void start_at(int y, unsigned m, unsigned d, int hour, int minute = 0) {
    now = {sys_days(year(y) / month(m) / day(d)), seconds(hour * 3600 + minute * 60)};
  }
  // Has to be called before simulate(): an unset end is the epoch, and the first sleep would
  // already throw.
  void run_until(int y, unsigned m, unsigned d, int hour = 0, int minute = 0) {
    end = sys_days(year(y) / month(m) / day(d)) + hours(hour) + minutes(minute);
  }
  // Runs a task until the simulated end; true when it reached the end (still running).
  bool simulate(runtime::Task<void> task) {
    try {
      runtime::block_on(std::move(task));
      return false;  // the task ended by itself
    } catch (const EndOfSimulation&) {
      return true;
    }
  }
  // The simulator lives as long as the fixture, so these lists add up over several simulate()
  // calls within one test.
  nlohmann::json reports(const char* kind) { return svc.admin_get("/admin/reports")[kind]; }
  // False both when the file is missing and when it holds another text.
  bool marker(const char* date) {
    auto text =
        util::read_file(folder / "korvane-client" / ("hardware_collection_" + std::string(date)));
    return text && *text == "collected";
  }

  test_support::TempFolder temp;
  // Initialised from temp, so it must stay declared after it; likewise seams must follow
  // page_services, which it refers to.
  fs::path folder = temp.path();
  DevService svc;
  test_support::PageServices page_services;
  std::shared_ptr<api::SessionManager> store;
  std::unique_ptr<api::ApiClient> client;
  // The record the tasks are given; the test replaces the members it drives.
  services::Services& seams = page_services.services;
  tasks::LocalDateTime now;
  sys_time<seconds> end;
  int collections = 0;
  std::string cpu_id = "abc";
  std::vector<inventory::DiskInfo> disks;
};

}  // namespace

TEST_F(Scheduled, IntervalWithoutSpreadReportsEveryThirdDayOnce) {
  sign_in();
  configure({{"collection_mode", "interval"}, {"interval_days", 3}, {"interval_hours", 9}});
  start_at(2026, 1, 1, 0);
  // With a three-day interval from 1 January the due days are the 1st, 4th and 7th, which makes
  // three reports before the end at midnight on the 8th.
  run_until(2026, 1, 8);
  EXPECT_TRUE(simulate(tasks::run_schedule_task(seams)));
  EXPECT_EQ(reports("hardware_reports").size(), 3u);
  EXPECT_TRUE(marker("2026-01-01"));
  EXPECT_FALSE(marker("2026-01-02"));
  EXPECT_TRUE(marker("2026-01-04"));
  EXPECT_TRUE(marker("2026-01-07"));
  EXPECT_EQ(collections, 4);  // the first one only gives the processor id
}

TEST_F(Scheduled, SpreadIntervalAndMonthlyTargetDays) {
  sign_in();
  // Byte sum 294 ("abc") is a multiple of 7: offset 0, due on 1 January 2026.
  configure({{"collection_mode", "interval"},
             {"interval_days", 7},
             {"interval_hours", 0},
             {"use_hash_distribution", true}});
  start_at(2026, 1, 1, 0);
  run_until(2026, 1, 2);
  EXPECT_TRUE(simulate(tasks::run_schedule_task(seams)));
  EXPECT_TRUE(marker("2026-01-01"));

  // Byte sum 295 with dates [5, 20]: the 20th.
  cpu_id = "abd";
  configure({{"collection_mode", "monthly"},
             {"monthly_dates", {5, 20}},
             {"monthly_hour", 10},
             {"use_hash_distribution", true}});
  start_at(2026, 3, 1, 0);
  run_until(2026, 4, 1);
  EXPECT_TRUE(simulate(tasks::run_schedule_task(seams)));
  EXPECT_FALSE(marker("2026-03-05"));
  EXPECT_TRUE(marker("2026-03-20"));
  // Covers both runs of this test: one report from January and one from March.
  EXPECT_EQ(reports("hardware_reports").size(), 2u);
}

TEST_F(Scheduled, ZeroIntervalDaysIsNeverDue) {
  sign_in();
  configure({{"collection_mode", "interval"},
             {"interval_days", 0},
             {"interval_hours", 0},
             {"use_hash_distribution", true}});
  start_at(2026, 1, 1, 0);
  run_until(2026, 1, 10);
  // The task must survive nine days with a zero interval and still be running: the zero neither
  // ends it nor makes a day due.
  EXPECT_TRUE(simulate(tasks::run_schedule_task(seams)));
  EXPECT_EQ(reports("hardware_reports").size(), 0u);
}

TEST_F(Scheduled, DisabledConfigurationEndsTheTaskWithoutCollecting) {
  sign_in();
  configure({{"collection_mode", "interval"},
             {"interval_days", 1},
             {"interval_hours", 0},
             {"is_enabled", false}});
  start_at(2026, 1, 1, 0);
  run_until(2026, 2, 1);
  // False means the task returned by itself long before the end. The zero collections below show
  // that it did so before asking even for the processor id.
  EXPECT_FALSE(simulate(tasks::run_schedule_task(seams)));
  EXPECT_EQ(collections, 0);
  EXPECT_EQ(reports("hardware_reports").size(), 0u);
}

TEST_F(Scheduled, TodaysMarkerMeansNothingIsSent) {
  sign_in();
  configure({{"collection_mode", "interval"}, {"interval_days", 1}, {"interval_hours", 0}});
  // No task has run yet, so the folder is made here. The file name and text are the ones marker()
  // looks for.
  fs::create_directories(folder / "korvane-client");
  ASSERT_TRUE(util::write_file_atomically(
      folder / "korvane-client" / "hardware_collection_2026-01-01", "collected"));
  start_at(2026, 1, 1, 0);
  run_until(2026, 1, 2);
  EXPECT_TRUE(simulate(tasks::run_schedule_task(seams)));
  EXPECT_EQ(reports("hardware_reports").size(), 0u);
}

TEST_F(Scheduled, AFailedReportIsRetriedAtTheNextCheck) {
  sign_in();
  configure({{"collection_mode", "interval"}, {"interval_days", 1}, {"interval_hours", 12}});
  svc.admin_post("/admin/reply", {{"method", "POST"},
                                  {"path", "/api/device/hardware-report"},
                                  {"status", 500},
                                  {"body", "{}"},
                                  {"times", 1}});
  start_at(2026, 1, 1, 0);
  run_until(2026, 1, 2);
  EXPECT_TRUE(simulate(tasks::run_schedule_task(seams)));
  // Requests include the one answered with 500, while the reports below hold only what the
  // simulator accepted; hence two against one.
  EXPECT_EQ(svc.requests("/api/device/hardware-report").size(), 2u);  // 12:00 failed, 18:00 ok
  EXPECT_EQ(reports("hardware_reports").size(), 1u);
  EXPECT_TRUE(marker("2026-01-01"));
}

TEST_F(Scheduled, NoSessionNoWork) {
  configure({{"collection_mode", "interval"}, {"interval_days", 1}, {"interval_hours", 0}});
  disks = {disk("disk1", "Failing")};
  start_at(2026, 1, 1, 12, 10);
  run_until(2026, 1, 3);
  EXPECT_TRUE(simulate(tasks::run_schedule_task(seams)));
  EXPECT_TRUE(simulate(tasks::run_disk_check_task(seams)));
  EXPECT_EQ(collections, 0);
  // Without a session the task doesn't even ask for its configuration.
  EXPECT_EQ(svc.requests("/api/collection-config").size(), 0u);
  EXPECT_EQ(reports("disk_alerts").size(), 0u);
}

TEST_F(Scheduled, DiskCheckAlertsOncePerDayAroundNoon) {
  sign_in();
  // Only "Failing" may raise an alert; "OK" and "Verified" both count as healthy.
  disks = {disk("disk0", "OK"), disk("disk1", "Failing"), disk("disk2", "Verified")};
  start_at(2026, 1, 1, 12, 10);
  run_until(2026, 1, 1, 13, 30);  // checks at 12:10, 12:40 and 13:10
  EXPECT_TRUE(simulate(tasks::run_disk_check_task(seams)));
  auto alerts = reports("disk_alerts");
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0]["disk_name"], "disk1");
  EXPECT_EQ(alerts[0]["smart_status"], "Failing");
  EXPECT_EQ(alerts[0]["cpu_id"], "abc");
  EXPECT_EQ(alerts[0]["smart_details"]["mount_point"], "/");
  // Three checks fall within the run but only one gathers data, so the later two are skipped
  // before collecting.
  EXPECT_EQ(collections, 1);

  // A new run of the task (as after a restart) on the next two days: once each day.
  collections = 0;
  start_at(2026, 1, 2, 0);
  run_until(2026, 1, 4);
  EXPECT_TRUE(simulate(tasks::run_disk_check_task(seams)));
  // One alert from the first run plus one for each of the two days here; unlike collections, the
  // simulator's list was not reset.
  EXPECT_EQ(reports("disk_alerts").size(), 3u);
  EXPECT_EQ(collections, 2);
}
