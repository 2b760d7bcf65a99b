#pragma once
// What stays of the web view's own context menu: the editing commands (Cut, Copy, Paste) where
// the web view offers them, i.e. in text fields and on selected text, and nothing of the browser
// (reload, back, inspect, look up, share, ...). The macOS host classifies each item of the menu
// it is about to show and removes what this rule drops.
//
// Only the editing actions are documented (AppKit's standard `cut:`, `copy:`, `paste:`); the
// identifiers WebKit gives its own items ("WKMenuItemIdentifier...") are the values of its
// private constants, stable since macOS 10.12 but not promised. So a menu none of whose items is
// told by either is left as WebKit made it rather than emptied: a WebKit that names its items
// differently keeps its Copy and Paste.
#include <string_view>
#include <vector>

namespace host {

// Edit: an editing command. Other: an item WebKit names as its own, not an editing command.
// Unknown: an item neither its identifier nor its action tells.
enum class MenuEntry { Edit, Separator, Other, Unknown };

// An editing command, told by the web view's item identifier or by the standard action selector
// name ("cut:", "copy:", "paste:"). Either may be empty.
bool is_edit_command(std::string_view identifier, std::string_view action);

// The entry of an item that is not a separator, by its identifier and action selector name.
MenuEntry menu_entry(std::string_view identifier, std::string_view action);

// One flag per entry, true for the entries kept: every editing command, and a separator only
// where it divides two kept groups (never first, last or doubled). A menu of only browser items
// keeps nothing, so none is shown; a menu with no item told apart keeps everything.
std::vector<bool> kept_menu_entries(const std::vector<MenuEntry>& entries);

}  // namespace host
