#include "tasks/commands.hpp"

#include "util/log.hpp"
#include "util/paths.hpp"

namespace tasks {

TaskSeams task_seams(services::Services& services) {
  TaskSeams s;
  api::ApiClient* client = services.api;
  s.api = [client]() -> api::ApiClient& { return *client; };
  s.collect_system_info = services.collect_system_info;
  inventory::Collector* collector = services.collector;
  s.collect_software = [collector] { return inventory::collect_software_list(*collector); };
  s.save_software_cache = [](inventory::SoftwareList list) {
    return inventory::save_software_cache(std::move(list));
  };
  s.sleep = services.sleep;
  s.now = services.now;
  s.notify = services.notify;
  push::LazyEventChannel* events = services.events;
  s.send_event = [events](push::NotificationEvent event) {
    if (auto* channel = events->get()) channel->send(std::move(event));
  };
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

runtime::Task<std::optional<inventory::SystemInfo>> collect_system_info(const TaskSeams& seams,
                                                                        const char* purpose) {
  auto collect = seams.collect_system_info;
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

runtime::Task<void> hardware_report_task(TaskSeams seams) {
  auto info = co_await collect_system_info(seams, "hardware report");
  if (!info) co_return;  // no report this time
  auto sent = co_await seams.api().submit_hardware_report(*info);
  if (!sent) util::log::warn("hardware report: " + sent.error());
}

runtime::Task<void> heartbeat_task(TaskSeams seams) {
  auto sent = co_await seams.api().send_heartbeat();
  if (!sent) util::log::warn("heartbeat: " + sent.error());
}

runtime::Task<void> software_report_task(TaskSeams seams) {
  auto list = co_await seams.collect_software();
  if (!list) {
    util::log::warn("software report: " + list.error());
    co_return;
  }
  // A cache that cannot be written never stops the upload.
  auto saved = co_await seams.save_software_cache(*list);
  if (!saved) util::log::warn("software list cache: " + saved.error());
  auto sent = co_await seams.api().upload_software_list(*list);
  if (!sent) util::log::warn("software report: " + sent.error());
}

}  // namespace tasks
