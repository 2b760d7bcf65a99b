#pragma once
// Display rules of the software list page, as pure functions (tested as tables), and the search
// index that keeps typing fast on lists of thousands of entries.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "inventory/software_info.hpp"

namespace views::software_list {

// "作業系統: macos · 收集時间: ... · 共 N 個軟體".
std::string summary_line(const inventory::SoftwareList& list);
// "顯示 x / y 個軟體".
std::string showing_text(std::size_t shown, std::size_t total);
// "animation-delay: <(i mod 20) * 20>ms": the delays repeat every 20 rows.
std::string row_delay_style(std::size_t index);
// The entries a search keeps, in list order: those whose name, version or publisher (when
// present) contains the search text, ignoring case in every script (Unicode case folding).
// Folded texts are made once per list.
class SearchIndex {
 public:
  SearchIndex() = default;
  explicit SearchIndex(const inventory::SoftwareList& list);
  // Indices of the matching entries; every entry when `search` is empty.
  std::vector<std::size_t> filter(std::string_view search) const;
  std::size_t size() const { return entries_.size(); }

 private:
  struct Entry {
    std::string name;
    std::string version;
    std::string publisher;
    bool has_publisher = false;
  };
  std::vector<Entry> entries_;
};

}  // namespace views::software_list
