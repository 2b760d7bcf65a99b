#include "app/login_item.hpp"

#include <system_error>

#include "util/atomic_file.hpp"
#include "util/log.hpp"
#include "util/paths.hpp"

namespace app::login_item {

namespace fs = std::filesystem;

std::optional<fs::path> named_executable(std::string_view text, const Format& format) {
  // Ours is the template around one path: cut the template at a sample's. The sample is one the
  // template's own text cannot hold, so that it is found where the path stands.
  const std::string sample = "/korvane-sample/bin/k";
  const auto sample_text = format.render(sample);
  if (!sample_text) return std::nullopt;
  const std::string encoded = format.encode(sample);
  const size_t at = sample_text->find(encoded);
  if (at == std::string::npos || sample_text->rfind(encoded) != at) return std::nullopt;
  const std::string_view before = std::string_view(*sample_text).substr(0, at);
  const std::string_view after = std::string_view(*sample_text).substr(at + encoded.size());
  if (text.size() < before.size() + after.size() || text.substr(0, before.size()) != before ||
      text.substr(text.size() - after.size()) != after)
    return std::nullopt;
  auto path = format.decode(text.substr(before.size(), text.size() - before.size() - after.size()));
  if (!path || format.render(*path) != text) return std::nullopt;
  return fs::path(*path);
}

void keep_current(const fs::path& file, const tl::expected<fs::path, std::string>& exe,
                  const Format& format, const std::function<bool(const std::string& text)>& rewrite,
                  Wording wording) {
  auto text = util::read_file(file);
  if (!text) return;
  auto named = named_executable(*text, format);
  if (!named) return;
  const std::string prefix(wording.log_prefix);
  const std::string item(wording.item);
  std::optional<std::string> current;
  if (exe && !util::paths::open_to_others(*exe) && (current = format.render(exe->string()))) {
    if (*exe != *named && rewrite(*current))
      util::log::info(prefix + ": the " + item + " now starts " + exe->string() + " instead of " +
                      named->string());
  } else if (auto why = util::paths::open_to_others(*named)) {
    std::error_code ec;
    fs::remove(file, ec);
    util::log::warn(prefix + ": removed the " + item + " that started " + named->string() + ": " +
                    *why);
  }
}

}  // namespace app::login_item
