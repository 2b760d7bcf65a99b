#include "updater/version.hpp"

#include <memory>

#include "http/http.hpp"
#include "util/json.hpp"
#include "util/settings.hpp"

namespace updater {
namespace {

namespace json = util::json;

template <class T>
using Result = tl::expected<T, std::string>;

Result<PerPlatform<std::string>> read_strings(const json::Json& obj) {
  PerPlatform<std::string> out;
  auto w = json::opt_string(obj, "windows");
  if (!w) return tl::unexpected(w.error());
  auto m = json::opt_string(obj, "macos");
  if (!m) return tl::unexpected(m.error());
  auto l = json::opt_string(obj, "linux");
  if (!l) return tl::unexpected(l.error());
  out.windows = std::move(*w);
  out.macos = std::move(*m);
  out.linux = std::move(*l);
  return out;
}

Result<FileSizes> read_sizes(const json::Json& obj) {
  FileSizes out;
  auto w = json::opt_u64(obj, "windows");
  if (!w) return tl::unexpected(w.error());
  auto m = json::opt_u64(obj, "macos");
  if (!m) return tl::unexpected(m.error());
  auto l = json::opt_u64(obj, "linux");
  if (!l) return tl::unexpected(l.error());
  out.windows = *w;
  out.macos = *m;
  out.linux = *l;
  return out;
}

}  // namespace

tl::expected<VersionInfo, std::string> parse_version_info(std::string_view json_text) {
  auto doc = json::parse(json_text);
  if (!doc) return tl::unexpected(doc.error());
  const json::Json& j = *doc;
  if (!j.is_object())
    return tl::unexpected(std::string("invalid type: ") + j.type_name() +
                          ", expected struct VersionInfo");
  VersionInfo info;
  auto latest = json::req_string(j, "latest_version");
  if (!latest) return tl::unexpected(latest.error());
  info.latest_version = std::move(*latest);
  auto minimum = json::req_string(j, "minimum_version");
  if (!minimum) return tl::unexpected(minimum.error());
  info.minimum_version = std::move(*minimum);
  auto urls_obj = json::req_object(j, "download_url");
  if (!urls_obj) return tl::unexpected(urls_obj.error());
  auto urls = read_strings(**urls_obj);
  if (!urls) return tl::unexpected(urls.error());
  info.download_url = std::move(*urls);
  auto sums_obj = json::req_object(j, "sha256");
  if (!sums_obj) return tl::unexpected(sums_obj.error());
  auto sums = read_strings(**sums_obj);
  if (!sums) return tl::unexpected(sums.error());
  info.sha256 = std::move(*sums);
  auto notes = json::req_string(j, "release_notes");
  if (!notes) return tl::unexpected(notes.error());
  info.release_notes = std::move(*notes);
  auto date = json::req_string(j, "release_date");
  if (!date) return tl::unexpected(date.error());
  info.release_date = std::move(*date);
  auto mandatory = json::req_bool(j, "is_mandatory");
  if (!mandatory) return tl::unexpected(mandatory.error());
  info.is_mandatory = *mandatory;
  auto sizes_obj = json::opt_object(j, "file_size");
  if (!sizes_obj) return tl::unexpected(sizes_obj.error());
  if (*sizes_obj != nullptr) {
    auto sizes = read_sizes(**sizes_obj);
    if (!sizes) return tl::unexpected(sizes.error());
    info.file_size = *sizes;
  }
  return info;
}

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
  http::Request req;
  req.method = "GET";
  req.url = std::move(base_url) + "/api/client/version";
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
  auto info = parse_version_info(reply->body);
  if (!info) co_return tl::unexpected(UpdateError::version_parse(info.error()));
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
