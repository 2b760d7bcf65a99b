#include "tasks/commands.hpp"

#include <ctime>

#include "util/paths.hpp"

namespace tasks {

LocalDateTime local_now() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  auto date = std::chrono::sys_days(std::chrono::year(tm.tm_year + 1900) /
                                    std::chrono::month(unsigned(tm.tm_mon + 1)) /
                                    std::chrono::day(unsigned(tm.tm_mday)));
  return LocalDateTime{date, std::chrono::seconds(tm.tm_hour * 3600 + tm.tm_min * 60 + tm.tm_sec)};
}

TaskSeams default_task_seams() {
  TaskSeams s;
  s.api = []() -> api::ApiClient& { return api::API_CLIENT(); };
  s.collect_system_info = [] { return system_info::SystemInfo::collect(); };
  s.collect_software = [] { return software_info::collect_software_list(); };
  s.save_software_cache = [](software_info::SoftwareList list) {
    return software_info::save_software_cache(std::move(list));
  };
  s.sleep = [](std::chrono::steady_clock::duration d) { return runtime::sleep_for(d); };
  s.now = [] { return local_now(); };
  s.mqtt = [] { return mqtt::MQTT_CLIENT.get(); };
  s.config_dir = [] { return util::paths::config_dir(); };
  return s;
}

runtime::Task<void> spawn_detached(runtime::Task<void> task) {
  auto ex = co_await runtime::asio::this_coro::executor;
  runtime::asio::co_spawn(ex, std::move(task), [](std::exception_ptr) {});
}

runtime::Task<void> wait_for_session(const TaskSeams& seams) {
  while (!seams.api().session()->has_valid_session()) co_await seams.sleep(std::chrono::seconds(5));
}

runtime::Task<void> hardware_report_task(TaskSeams seams) {
  auto collect = seams.collect_system_info;
  std::optional<system_info::SystemInfo> info;
  try {
    auto run_collect = [collect] { return collect(); };
    info = co_await runtime::run_blocking(std::move(run_collect));
  } catch (...) {
    co_return;  // the worker failed: no report this time
  }
  (void)co_await seams.api().submit_hardware_report(*info);
}

runtime::Task<void> heartbeat_task(TaskSeams seams) {
  (void)co_await seams.api().send_heartbeat();
}

runtime::Task<void> software_report_task(TaskSeams seams) {
  auto list = co_await seams.collect_software();
  if (!list) co_return;
  // A cache that cannot be written never stops the upload.
  (void)co_await seams.save_software_cache(*list);
  (void)co_await seams.api().upload_software_list(*list);
}

}  // namespace tasks
