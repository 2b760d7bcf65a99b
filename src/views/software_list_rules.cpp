#include "views/software_list_rules.hpp"

#include "util/text.hpp"
#include "views/software_list_texts.hpp"

namespace views::software_list {

std::string summary_line(const inventory::SoftwareList& list) {
  return std::string(texts::OS_PREFIX) + list.os_type + texts::COLLECTED_AT_PREFIX +
         list.collected_at + texts::TOTAL_PREFIX + std::to_string(list.total_count) +
         texts::SOFTWARE_SUFFIX;
}

std::string showing_text(std::size_t shown, std::size_t total) {
  return std::string(texts::SHOWING_PREFIX) + std::to_string(shown) + texts::SHOWING_SEPARATOR +
         std::to_string(total) + texts::SOFTWARE_SUFFIX;
}

std::string row_delay_style(std::size_t index) {
  return "animation-delay: " + std::to_string((index % 20) * 20) + "ms";
}

SearchIndex::SearchIndex(const inventory::SoftwareList& list) {
  entries_.reserve(list.software.size());
  for (const auto& s : list.software) {
    Entry e;
    e.name = util::text::fold_case(s.name);
    e.version = util::text::fold_case(s.version);
    if (s.publisher) {
      e.publisher = util::text::fold_case(*s.publisher);
      e.has_publisher = true;
    }
    entries_.push_back(std::move(e));
  }
}

std::vector<std::size_t> SearchIndex::filter(std::string_view search) const {
  std::vector<std::size_t> out;
  out.reserve(entries_.size());
  if (search.empty()) {
    for (std::size_t i = 0; i < entries_.size(); ++i) out.push_back(i);
    return out;
  }
  const std::string needle = util::text::fold_case(search);
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    const Entry& e = entries_[i];
    if (e.name.find(needle) != std::string::npos || e.version.find(needle) != std::string::npos ||
        (e.has_publisher && e.publisher.find(needle) != std::string::npos))
      out.push_back(i);
  }
  return out;
}

}  // namespace views::software_list
