// The cache file of the last collected software list.
#include <system_error>

#include "inventory/software_info.hpp"
#include "inventory/software_info_texts.hpp"
#include "util/atomic_file.hpp"
#include "util/paths.hpp"
#include "util/text.hpp"

namespace inventory {

std::filesystem::path get_software_cache_path() {
  std::filesystem::path base = util::paths::config_dir().value_or(std::filesystem::path("."));
  auto dir = base / "korvane_client";
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  // The list tells what runs on this computer: the folder is the user's alone, also one an
  // earlier version made with the default rights. A link in its place is left alone.
  if (std::filesystem::is_directory(std::filesystem::symlink_status(dir, ec)))
    std::filesystem::permissions(dir, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace, ec);
  return dir / "software_list.json";
}

namespace {

tl::expected<std::string, std::string> serialise(const SoftwareList& list) {
  try {
    return util::json::dump(to_json(list), 2);
  } catch (const std::exception& e) {
    return tl::unexpected(std::string(texts::SERIALISE_FAILED) + e.what());
  }
}

tl::expected<void, std::string> write(const std::filesystem::path& path, const std::string& text) {
  // Written beside the old file and renamed over it: a reader sees the old list or the new one,
  // never half of one.
  util::AtomicWriteOptions owner_only;
  owner_only.mode = std::filesystem::perms::owner_read | std::filesystem::perms::owner_write;
  auto written = util::write_file_atomically(path, text, owner_only);
  if (!written) return tl::unexpected(std::string(texts::WRITE_FAILED) + written.error());
  return {};
}

bool metadata_readable(const std::filesystem::path& path) {
  std::error_code ec;
  auto st = std::filesystem::status(path, ec);
  return !ec && std::filesystem::exists(st);
}

tl::expected<std::string, std::string> read(const std::filesystem::path& path) {
  auto text = util::read_file(path);
  if (!text) return tl::unexpected(std::string(texts::READ_FAILED) + text.error());
  if (!util::text::is_valid_utf8(*text))
    return tl::unexpected(std::string(texts::READ_FAILED) + "stream did not contain valid UTF-8");
  return std::move(*text);
}

tl::expected<SoftwareList, std::string> parse(const std::string& text) {
  auto j = util::json::parse(text);
  if (!j) return tl::unexpected(std::string(texts::PARSE_FAILED) + j.error());
  auto list = software_list_from_json(*j);
  if (!list) return tl::unexpected(std::string(texts::PARSE_FAILED) + list.error());
  return std::move(*list);
}

}  // namespace

tl::expected<void, std::string> save_software_cache_blocking(const SoftwareList& list) {
  auto path = get_software_cache_path();
  auto text = serialise(list);
  if (!text) return tl::unexpected(text.error());
  return write(path, *text);
}

runtime::Task<tl::expected<void, std::string>> save_software_cache(SoftwareList list) {
  auto path = get_software_cache_path();
  auto text = serialise(list);
  if (!text) co_return tl::unexpected(text.error());
  auto work = [path, body = std::move(*text)] { return write(path, body); };
  try {
    co_return co_await runtime::run_blocking(std::move(work));
  } catch (const std::exception& e) {
    co_return tl::unexpected(std::string(texts::WRITE_FAILED) + e.what());
  }
}

tl::expected<SoftwareList, std::string> load_software_cache_blocking() {
  auto path = get_software_cache_path();
  if (!metadata_readable(path)) return tl::unexpected(std::string(texts::CACHE_MISSING));
  auto text = read(path);
  if (!text) return tl::unexpected(text.error());
  return parse(*text);
}

runtime::Task<tl::expected<SoftwareList, std::string>> load_software_cache() {
  auto path = get_software_cache_path();
  if (!metadata_readable(path)) co_return tl::unexpected(std::string(texts::CACHE_MISSING));
  auto work = [path] { return read(path); };
  tl::expected<std::string, std::string> text;
  try {
    text = co_await runtime::run_blocking(std::move(work));
  } catch (const std::exception& e) {
    co_return tl::unexpected(std::string(texts::READ_FAILED) + e.what());
  }
  if (!text) co_return tl::unexpected(text.error());
  co_return parse(*text);
}

}  // namespace inventory
