// The device reporting calls: heartbeat, hardware report, disk alert, software list upload and
// the collection configuration. Failures are plain texts (see `report_text`).
#include <exception>

#include "api/client.hpp"
#include "inventory/software_info.hpp"
#include "inventory/system_info.hpp"
#include "runtime/collect.hpp"

namespace api {
namespace {

using util::json::OrderedJson;

// A body that cannot be serialised (text that is not UTF-8) fails the call instead of throwing.
template <class F>
ReportResult<OrderedJson> build(F f) {
  // f runs to its end inside this call, so the callers' lambdas can capture their locals by
  // reference.
  try {
    return f();
  } catch (const std::exception& e) {
    return tl::unexpected(std::string(e.what()));
  }
}

// Report failures are plain texts: a status as "HTTP 500 Internal Server Error", a reply that
// cannot be read as "解析錯誤: ...".
std::string report_text(const ApiError& e) {
  return e.kind == ApiError::Kind::Parse ? e.to_string() : e.message;
}

// Sends and checks the status; the reply body is not read.
runtime::Task<ReportResult<void>> post_checked(ApiClient& client, std::string path,
                                               ReportResult<OrderedJson> body) {
  // A failed build is passed in as the body and ends here, before a request is made. That lets the
  // callers hand over the result of build() unchecked.
  if (!body) co_return tl::unexpected(body.error());
  auto reply = co_await client.post_json(std::move(path), *body);
  if (!reply) co_return tl::unexpected(reply.error().message);
  if (!reply->ok()) co_return tl::unexpected(ApiClient::status_error_text(reply->status));
  co_return ReportResult<void>{};
}

}  // namespace

runtime::Task<ReportResult<int32_t>> ApiClient::send_heartbeat() {
  auto collected = co_await runtime::collect_on_pool(deps_.collect_cpu_id);
  if (!collected)
    co_return tl::unexpected("收集系統資訊失敗: " +
                             runtime::collect_failure_text(collected.error()));
  const std::string cpu_id = std::move(*collected);

  std::string device_id = session()->get_or_create_device_id();
  auto body = build([&] { return heartbeat_body(cpu_id, device_id); });
  if (!body) co_return tl::unexpected(body.error());
  auto reply = co_await post_json("/api/device/heartbeat", *body);
  if (!reply) co_return tl::unexpected(reply.error().message);
  auto parsed = read_reply(*reply, read_heartbeat_response);
  if (!parsed) co_return tl::unexpected(report_text(parsed.error()));
  if (!parsed->success) co_return tl::unexpected(std::string("心跳失敗"));
  co_return parsed->next_interval_sec;
}

// `info` is held by reference, so the caller must keep it alive until the task has built the body.
runtime::Task<ReportResult<void>> ApiClient::submit_hardware_report(
    const inventory::SystemInfo& info) {
  auto body = build([&] { return hardware_report_body(info); });
  co_return co_await post_checked(*this, "/api/device/hardware-report", std::move(body));
}

runtime::Task<ReportResult<void>> ApiClient::submit_disk_alert(std::string cpu_id,
                                                               std::string disk_name,
                                                               std::string disk_model,
                                                               std::string smart_status,
                                                               util::json::Json smart_details) {
  auto body = build(
      [&] { return disk_alert_body(cpu_id, disk_name, disk_model, smart_status, smart_details); });
  co_return co_await post_checked(*this, "/api/device/disk-alert", std::move(body));
}

// `list` is read after the first suspension, so it must outlive the wait for the CPU id and not
// just the call itself.
runtime::Task<ReportResult<void>> ApiClient::upload_software_list(
    const inventory::SoftwareList& list) {
  auto get_cpu_id = deps_.cpu_id;
  auto read_cpu_id = [get_cpu_id] {
    // Unlike the heartbeat, a failed CPU id does not stop the upload: the list goes out under
    // "Unknown".
    try {
      return get_cpu_id();
    } catch (...) {
      return std::string("Unknown");
    }
  };
  std::string cpu_id = co_await runtime::run_blocking(std::move(read_cpu_id));
  auto body = build([&] { return software_list_body(cpu_id, list); });
  if (!body) co_return tl::unexpected(body.error());
  auto reply = co_await post_json("/api/device/software-list", *body);
  if (!reply) co_return tl::unexpected(reply.error().message);
  // The service's own reply text is appended here, which the shared status_error_text leaves out;
  // this is why post_checked is not used.
  if (!reply->ok())
    co_return tl::unexpected("HTTP " + http::status_text(reply->status) + " - " + reply->body);
  co_return ReportResult<void>{};
}

runtime::Task<ReportResult<CollectionConfig>> ApiClient::get_collection_config() {
  auto reply = co_await get("/api/collection-config");
  if (!reply) co_return tl::unexpected(reply.error().message);
  auto config = read_reply(*reply, read_collection_config_response);
  if (!config) co_return tl::unexpected(report_text(config.error()));
  co_return std::move(*config);
}

}  // namespace api
