#include "host/context_menu.hpp"

#include <algorithm>
#include <array>

namespace host {

bool is_edit_command(std::string_view identifier, std::string_view action) {
  // The identifiers WebKit gives its own items; the selectors an AppKit text view's items use.
  constexpr std::array<std::string_view, 3> identifiers = {
      "WKMenuItemIdentifierCut", "WKMenuItemIdentifierCopy", "WKMenuItemIdentifierPaste"};
  constexpr std::array<std::string_view, 3> actions = {"cut:", "copy:", "paste:"};
  for (auto id : identifiers)
    if (identifier == id) return true;
  for (auto a : actions)
    if (action == a) return true;
  return false;
}

MenuEntry menu_entry(std::string_view identifier, std::string_view action) {
  constexpr std::string_view webkit_item = "WKMenuItemIdentifier";
  if (is_edit_command(identifier, action)) return MenuEntry::Edit;
  if (identifier.substr(0, webkit_item.size()) == webkit_item) return MenuEntry::Other;
  return MenuEntry::Unknown;
}

std::vector<bool> kept_menu_entries(const std::vector<MenuEntry>& entries) {
  // Nothing told apart: WebKit's menu as it is, rather than a guess at what to drop.
  auto any = [&entries](auto pred) { return std::any_of(entries.begin(), entries.end(), pred); };
  bool told = any([](MenuEntry e) { return e == MenuEntry::Edit || e == MenuEntry::Other; });
  bool unknown = any([](MenuEntry e) { return e == MenuEntry::Unknown; });
  if (!told && unknown) return std::vector<bool>(entries.size(), true);

  std::vector<bool> kept(entries.size(), false);
  bool kept_before = false;    // an editing command is kept above the current position
  bool separator_due = false;  // a separator was seen since the last kept command
  std::size_t pending = 0;     // the first such separator
  for (std::size_t i = 0; i < entries.size(); ++i) {
    switch (entries[i]) {
      case MenuEntry::Edit:
        if (separator_due) kept[pending] = true;
        separator_due = false;
        kept[i] = true;
        kept_before = true;
        break;
      case MenuEntry::Separator:
        if (kept_before && !separator_due) {
          separator_due = true;
          pending = i;
        }
        break;
      case MenuEntry::Other:
      case MenuEntry::Unknown:
        break;
    }
  }
  return kept;
}

}  // namespace host
