#pragma once
// Markup of the software list page as pure functions of its state; the page passes handlers in.
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "inventory/software_info.hpp"
#include "ui/node.hpp"
#include "ui/virtual_list.hpp"

namespace views::software_list {

inline constexpr const char* SUMMARY_ID = "software-summary";
inline constexpr const char* COLLECT_BUTTON_ID = "software-collect";
inline constexpr const char* SEARCH_ID = "software-search";
inline constexpr const char* PANEL_ID = "software-panel";
inline constexpr const char* SCROLL_ID = "software-scroll";
inline constexpr const char* ROWS_ID = "software-rows";
inline constexpr const char* FOOTER_ID = "software-footer";

struct PageProps {
  const inventory::SoftwareList* software = nullptr;  // none: no list
  bool busy = false;
  const std::string* error = nullptr;
  const std::string* search = nullptr;
  const std::vector<std::size_t>* filtered = nullptr;  // indices into software->software
  ui::VirtualList* rows = nullptr;
  std::function<void()> on_collect;
  std::function<void(std::string)> on_search;
};

ui::Node software_list_content(const PageProps& props);
// The table row of `entry`, shown at position `index` of the filtered list.
ui::Node software_row(const inventory::SoftwareInfo& entry, std::size_t index);

}  // namespace views::software_list
