#pragma once
// Files embedded in the program at build time: "styles/app.css" (the generated utility
// stylesheet), "scripts/page-runtime.js" (the page runtime with morphdom), and every file under
// assets/icons and assets/images by its path there ("icons/app_icon.png", ...).
#include <cstddef>
#include <span>
#include <string_view>
#include <vector>

namespace assets {

// The bytes of an embedded file; empty when there is no such file.
std::span<const unsigned char> get(std::string_view name);
// The same as text.
std::string_view get_text(std::string_view name);
bool contains(std::string_view name);
// Every embedded name.
std::vector<std::string_view> names();

namespace detail {
struct Entry {
  const char* name;
  const unsigned char* data;
  std::size_t size;
};
extern const Entry ENTRIES[];
extern const std::size_t ENTRY_COUNT;
}  // namespace detail

}  // namespace assets
