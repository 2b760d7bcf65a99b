#include "tasks/commands.hpp"

#include "util/log.hpp"

namespace tasks {

TaskDeps task_deps(services::Services& services) {
  TaskDeps s;
  api::ApiClient* client = services.api;
  s.api = [client]() -> api::ApiClient& { return *client; };
  s.collect_system_info = services.collect_system_info;
  // A pointer, not copies of the callables: the push listener copies these records inside
  // co_await expressions, where g++ 12 may destroy a capture twice.
  const services::Software* software = &services.software;
  s.collect_software = [software] { return runtime::run_blocking(software->collect); };
  s.save_software_cache = [software](inventory::SoftwareList list) {
    auto work = [software, list = std::move(list)] { return software->save(list); };
    return runtime::run_blocking(std::move(work));
  };
  s.sleep = services.sleep;
  s.now = services.now;
  s.notify = services.notify;
  push::LazyEventChannel* events = services.events;
  s.send_event = [events](push::NotificationEvent event) {
    push::send_event(*events, std::move(event));
  };
  push::LazyMqttClient* mqtt = services.mqtt;
  s.mqtt = [mqtt] { return mqtt->get(); };
  s.reconnect_push = services.reconnect_push;
  s.config_dir = services.config_dir;
  return s;
}

runtime::Task<void> wait_for_session(const TaskDeps& deps) {
  while (!deps.api().session()->has_valid_session()) co_await deps.sleep(std::chrono::seconds(5));
}

runtime::Task<std::optional<inventory::SystemInfo>> collect_system_info(const TaskDeps& deps,
                                                                        const char* purpose) {
  auto collect = deps.collect_system_info;
  std::string failure;
  try {
    auto run_collect = [collect] { return collect(); };
    co_return co_await runtime::run_blocking(std::move(run_collect));
  } catch (...) {
    failure = util::log::current_exception_text();
  }
  util::log::warn(std::string(purpose) + ": the hardware collection failed: " + failure);
  co_return std::nullopt;
}

runtime::Task<void> hardware_report_task(TaskDeps deps) {
  auto info = co_await collect_system_info(deps, "hardware report");
  if (!info) co_return;  // no report this time
  auto sent = co_await deps.api().submit_hardware_report(*info);
  if (!sent) util::log::warn("hardware report: " + sent.error());
}

runtime::Task<void> heartbeat_task(TaskDeps deps) {
  auto sent = co_await deps.api().send_heartbeat();
  if (!sent) util::log::warn("heartbeat: " + sent.error());
}

runtime::Task<void> software_report_task(TaskDeps deps) {
  auto list = co_await deps.collect_software();
  if (!list) {
    util::log::warn("software report: " + list.error());
    co_return;
  }
  // A cache that cannot be written never stops the upload.
  auto saved = co_await deps.save_software_cache(*list);
  if (!saved) util::log::warn("software list cache: " + saved.error());
  auto sent = co_await deps.api().upload_software_list(*list);
  if (!sent) util::log::warn("software report: " + sent.error());
}

}  // namespace tasks
