// Reading the service's version record (kept apart from the network code so that a fuzzer can
// feed it alone).
#include <string>

#include "http/json_body.hpp"
#include "updater/version.hpp"
#include "util/json.hpp"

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
  // Invalid UTF-8 in a text (the release notes) reads as U+FFFD rather than losing the record.
  auto doc = json::parse(http::json_body_text(json_text));
  if (!doc) return tl::unexpected(http::json_syntax_error(doc.error()));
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

}  // namespace updater
