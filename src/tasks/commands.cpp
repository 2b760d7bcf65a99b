#include "tasks/commands.hpp"

#include "runtime/collect.hpp"
#include "services/software.hpp"
#include "util/log.hpp"

namespace tasks {

runtime::Task<void> wait_for_session(const services::Services& services) {
  while (!services.client().session()->has_valid_session())
    co_await services.sleep(std::chrono::seconds(5));
}

runtime::Task<std::optional<inventory::SystemInfo>> collect_system_info(
    const services::Services& services, const char* purpose) {
  auto info = co_await runtime::collect_on_pool(services.collect_system_info);
  if (info) co_return std::move(*info);
  util::log::warn(std::string(purpose) +
                  ": the hardware collection failed: " + util::log::exception_text(info.error()));
  co_return std::nullopt;
}

runtime::Task<void> hardware_report_task(const services::Services& services) {
  auto info = co_await collect_system_info(services, "hardware report");
  if (!info) co_return;  // no report this time
  auto sent = co_await services.client().submit_hardware_report(*info);
  if (!sent) util::log::warn("hardware report: " + sent.error());
}

runtime::Task<void> heartbeat_task(const services::Services& services) {
  auto sent = co_await services.client().send_heartbeat();
  if (!sent) util::log::warn("heartbeat: " + sent.error());
}

runtime::Task<void> software_report_task(const services::Services& services) {
  // Collection and cache write in one trip to the pool (a cache that cannot be written never
  // stops the upload), through collect_on_pool as every collector: a throw ends the report here.
  auto collect = [&software = services.software] { return services::collect_and_save(software); };
  auto list = co_await runtime::collect_on_pool(std::move(collect));
  if (!list) {
    util::log::warn("software report: the collection failed: " +
                    util::log::exception_text(list.error()));
    co_return;
  }
  if (!*list) {
    util::log::warn("software report: " + list->error());
    co_return;
  }
  auto sent = co_await services.client().upload_software_list(**list);
  if (!sent) util::log::warn("software report: " + sent.error());
}

}  // namespace tasks
