#include "updater/version.hpp"

#include <memory>

#include "http/http.hpp"
#include "http/url_check.hpp"
#include "util/json.hpp"
#include "util/settings.hpp"

namespace updater {

tl::expected<SemVer, UpdateError> parse_version(std::string_view text) {
  while (!text.empty() && text.front() == 'v') text.remove_prefix(1);
  auto v = parse_semver(text);
  if (!v) return tl::unexpected(UpdateError::version_parse(v.error()));
  return std::move(*v);
}

runtime::Task<tl::expected<VersionInfo, UpdateError>> fetch_version_info() {
  co_return co_await fetch_version_info_from(util::settings::api_base_url());
}

runtime::Task<tl::expected<VersionInfo, UpdateError>> fetch_version_info_from(
    std::string base_url) {
  // The record names the package and its checksum: over plain http to another host, whoever sits
  // in between would choose what gets installed.
  if (auto refusal = http::base_url_refusal(base_url))
    co_return tl::unexpected(UpdateError::network(*refusal));
  http::Request req;
  req.method = "GET";
  req.url = base_url + "/api/client/version";
  req.use_cookie_store = false;  // the version check goes without the session
  // Set on the transfer's thread once the status is known; read after the transfer has ended.
  auto status = std::make_shared<long>(0);
  req.on_headers = [status](const http::Reply& reply) { *status = reply.status; };
  auto reply = co_await http::fetch(std::move(req));
  if (!reply) {
    // A reply whose body broke off is a read failure, not a failure to reach the service.
    if (*status >= 200 && *status <= 299)
      co_return tl::unexpected(UpdateError::version_parse(reply.error()));
    if (*status != 0)
      co_return tl::unexpected(UpdateError::network("HTTP " + http::status_text(*status)));
    co_return tl::unexpected(UpdateError::network(reply.error()));
  }
  if (!reply->ok())
    co_return tl::unexpected(UpdateError::network("HTTP " + http::status_text(reply->status)));
  if (reply->body_incomplete)
    co_return tl::unexpected(UpdateError::version_parse("the reply's body broke off"));
  auto info = parse_version_info(reply->body);
  if (!info) co_return tl::unexpected(UpdateError::version_parse(info.error()));
  info->service_url = std::move(base_url);
  co_return std::move(*info);
}

tl::expected<std::optional<VersionInfo>, UpdateError> evaluate_offer(VersionInfo info) {
  auto current = parse_version(CURRENT_VERSION);
  if (!current) return tl::unexpected(current.error());
  auto latest = parse_version(info.latest_version);
  if (!latest) return tl::unexpected(latest.error());
  // Nothing newer: the minimum is not even read, so an unreadable one is no error.
  if (!(*latest > *current)) return std::optional<VersionInfo>{};
  auto minimum = parse_version(info.minimum_version);
  if (!minimum) return tl::unexpected(minimum.error());
  // The service's own flag is not trusted; only the comparison decides.
  info.is_mandatory = *current < *minimum;
  return std::optional<VersionInfo>(std::move(info));
}

runtime::Task<tl::expected<std::optional<VersionInfo>, UpdateError>> check_for_updates() {
  co_return co_await check_for_updates_from(util::settings::api_base_url());
}

runtime::Task<tl::expected<std::optional<VersionInfo>, UpdateError>> check_for_updates_from(
    std::string base_url) {
  auto info = co_await fetch_version_info_from(std::move(base_url));
  if (!info) co_return tl::unexpected(info.error());
  co_return evaluate_offer(std::move(*info));
}

}  // namespace updater
