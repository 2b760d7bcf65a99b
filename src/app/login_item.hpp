#pragma once
// What the two login items (the XDG autostart entry, the macOS launch agent) decide alike: which
// executable a file of ours names, and what becomes of that file at a later start. Each item
// brings its own file format and its own way of writing; both are portable and blocking.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

namespace app::login_item {

// How an item's file carries the executable's path.
struct Format {
  // The whole file for an executable; none for a path the format cannot carry.
  std::function<std::optional<std::string>(std::string_view executable)> render;
  // A path as it stands in the file, and back; none for text `encode` cannot have written.
  std::function<std::string(std::string_view path)> encode;
  std::function<std::optional<std::string>(std::string_view text)> decode;
};

// The executable `text` names when it is exactly what `format.render` writes for it; none for
// any other text.
std::optional<std::filesystem::path> named_executable(std::string_view text, const Format& format);

// How the item is named in the log: "<log_prefix>: the <item> now starts ...".
struct Wording {
  std::string_view log_prefix;
  std::string_view item;
};

// A file of ours already at `file` follows the running executable `exe`: one naming another
// place is rewritten through `rewrite` (given the new text; true when written), and one naming a
// place others can write is removed when the running copy cannot take its place (it runs from
// there itself, say). Any other file (a package's, an installer's, the user's) stays.
void keep_current(const std::filesystem::path& file,
                  const tl::expected<std::filesystem::path, std::string>& exe, const Format& format,
                  const std::function<bool(const std::string& text)>& rewrite, Wording wording);

}  // namespace app::login_item
