#pragma once
// What stays of the web view's own context menu: the editing commands (Cut, Copy, Paste) where
// the web view offers them, i.e. in text fields and on selected text, and nothing of the browser
// (reload, back, inspect, look up, share, ...). The macOS host classifies each item of the menu
// it is about to show and removes what this rule drops.
#include <string_view>
#include <vector>

namespace host {

enum class MenuEntry { Edit, Separator, Other };

// An editing command, told by the web view's item identifier or by the standard action selector
// name ("cut:", "copy:", "paste:"). Either may be empty.
bool is_edit_command(std::string_view identifier, std::string_view action);

// One flag per entry, true for the entries kept: every editing command, and a separator only
// where it divides two kept groups (never first, last or doubled). A menu of only browser items
// keeps nothing, so none is shown.
std::vector<bool> kept_menu_entries(const std::vector<MenuEntry>& entries);

}  // namespace host
