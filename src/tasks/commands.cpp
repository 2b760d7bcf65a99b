#include "tasks/commands.hpp"

#include "runtime/collect.hpp"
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
  auto collect = services.software.collect;
  auto list = co_await runtime::run_blocking(std::move(collect));
  if (!list) {
    util::log::warn("software report: " + list.error());
    co_return;
  }
  // A cache that cannot be written never stops the upload.
  auto write = [save = services.software.save, &list] { return save(*list); };
  auto saved = co_await runtime::run_blocking(std::move(write));
  if (!saved) util::log::warn("software list cache: " + saved.error());
  auto sent = co_await services.client().upload_software_list(*list);
  if (!sent) util::log::warn("software report: " + sent.error());
}

}  // namespace tasks
