#include "tasks/disk_check.hpp"

#include "tasks/schedule.hpp"
#include "util/log.hpp"

namespace tasks {

bool in_disk_check_window(std::chrono::seconds s) {
  return s.count() >= 43200 && s.count() < 46800;
}

runtime::Task<void> run_disk_check_task(const services::Services& services) {
  std::optional<std::string> last_run;
  co_await wait_for_session(services);
  for (;;) {
    auto now = services.now();
    auto today = date_text(now.date);
    if (in_disk_check_window(now.time_of_day) && today != last_run) {
      auto info = co_await collect_system_info(services, "disk check");
      if (!info) {
        co_await services.sleep(COLLECTION_RETRY_PAUSE);
        continue;
      }
      for (const auto& disk : info->disks) {
        if (!inventory::is_disk_problem(disk.smart_status)) continue;
        auto sent = co_await services.client().submit_disk_alert(info->cpu_id, disk.disk_name,
                                                                 disk.disk_model, disk.smart_status,
                                                                 api::smart_details_of(disk));
        if (!sent) util::log::warn("disk alert for " + disk.disk_name + ": " + sent.error());
      }
      last_run = today;
    }
    co_await services.sleep(DISK_CHECK_INTERVAL);
    co_await wait_for_session(services);
  }
}

}  // namespace tasks
