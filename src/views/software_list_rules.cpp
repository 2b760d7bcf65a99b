#include "views/software_list_rules.hpp"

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

namespace {

// Lower case of one code point in U+0080..U+07FF, or the code point itself.
unsigned fold_two_byte(unsigned cp) {
  if ((cp >= 0xC0 && cp <= 0xDE && cp != 0xD7)) return cp + 0x20;  // Latin-1 capitals
  if (cp >= 0x100 && cp <= 0x17F && cp != 0x130 && cp != 0x138 && cp != 0x149 && cp != 0x178) {
    // Latin Extended-A pairs: capital even in 0100-0137 and 014A-0177, odd in 0139-0148, 0179-017E.
    const bool odd_range = (cp >= 0x139 && cp <= 0x148) || (cp >= 0x179 && cp <= 0x17E);
    const bool capital = odd_range ? (cp % 2 == 1) : (cp % 2 == 0);
    if (capital) return cp + 1;
    return cp;
  }
  if (cp >= 0x391 && cp <= 0x3AB && cp != 0x3A2) return cp + 0x20;  // Greek
  if (cp >= 0x410 && cp <= 0x42F) return cp + 0x20;                 // Cyrillic
  if (cp >= 0x400 && cp <= 0x40F) return cp + 0x50;
  return cp;
}

}  // namespace

std::string fold_case(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      out.push_back(c >= 'A' && c <= 'Z' ? char(c + 32) : char(c));
      continue;
    }
    if ((c & 0xE0) == 0xC0 && i + 1 < text.size() &&
        (static_cast<unsigned char>(text[i + 1]) & 0xC0) == 0x80) {
      unsigned cp = ((c & 0x1Fu) << 6) | (static_cast<unsigned char>(text[i + 1]) & 0x3Fu);
      cp = fold_two_byte(cp);
      out.push_back(char(0xC0 | (cp >> 6)));
      out.push_back(char(0x80 | (cp & 0x3F)));
      ++i;
      continue;
    }
    out.push_back(char(c));
  }
  return out;
}

SearchIndex::SearchIndex(const inventory::SoftwareList& list) {
  entries_.reserve(list.software.size());
  for (const auto& s : list.software) {
    Entry e;
    e.name = fold_case(s.name);
    e.version = fold_case(s.version);
    if (s.publisher) {
      e.publisher = fold_case(*s.publisher);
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
  const std::string needle = fold_case(search);
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    const Entry& e = entries_[i];
    if (e.name.find(needle) != std::string::npos || e.version.find(needle) != std::string::npos ||
        (e.has_publisher && e.publisher.find(needle) != std::string::npos))
      out.push_back(i);
  }
  return out;
}

}  // namespace views::software_list
