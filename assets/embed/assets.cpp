/*
 * Finds build-time files by exact name with a linear scan of one constant table; results are views
 * of the table's own bytes, nothing is copied. A missing name and a zero-length file both give an
 * empty view, so contains() tells them apart.
 */
#include "assets.hpp"

namespace assets {

namespace {
const detail::Entry* find(std::string_view name) {
  for (std::size_t i = 0; i < detail::ENTRY_COUNT; ++i)
    if (name == detail::ENTRIES[i].name) return &detail::ENTRIES[i];
  return nullptr;
}
}  // namespace

std::span<const unsigned char> get(std::string_view name) {
  const detail::Entry* e = find(name);
  if (!e) return {};
  return {e->data, e->size};
}

std::string_view get_text(std::string_view name) {
  auto bytes = get(name);
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

bool contains(std::string_view name) {
  return find(name) != nullptr;
}

std::vector<std::string_view> names() {
  std::vector<std::string_view> out;
  for (std::size_t i = 0; i < detail::ENTRY_COUNT; ++i) out.emplace_back(detail::ENTRIES[i].name);
  return out;
}

}  // namespace assets
