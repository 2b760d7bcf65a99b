#include "tasks/commands.hpp"

#include "util/paths.hpp"

namespace tasks {

TaskSeams task_seams(services::Services& services) {
  TaskSeams s;
  api::ApiClient* client = services.api;
  s.api = [client]() -> api::ApiClient& { return *client; };
  s.collect_system_info = services.collect_system_info;
  s.collect_software = [] { return inventory::collect_software_list(); };
  s.save_software_cache = [](inventory::SoftwareList list) {
    return inventory::save_software_cache(std::move(list));
  };
  s.sleep = services.sleep;
  s.now = services.now;
  s.notify = services.notify;
  push::LazyMqttClient* mqtt = services.mqtt;
  s.mqtt = [mqtt] { return mqtt->get(); };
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
  std::optional<inventory::SystemInfo> info;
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
