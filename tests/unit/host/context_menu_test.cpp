// The rule for what stays of the web view's context menu: editing commands only, separators
// only between kept groups.
#include "host/context_menu.hpp"

#include <gtest/gtest.h>

#include <string>

namespace host {
namespace {

TEST(ContextMenu, EditingCommandsByIdentifierOrAction) {
  struct Case {
    const char* identifier;
    const char* action;
    bool edit;
  } cases[] = {
      {"WKMenuItemIdentifierCut", "", true},
      {"WKMenuItemIdentifierCopy", "", true},
      {"WKMenuItemIdentifierPaste", "", true},
      {"", "cut:", true},
      {"", "copy:", true},
      {"", "paste:", true},
      {"WKMenuItemIdentifierReload", "", false},
      {"WKMenuItemIdentifierGoBack", "", false},
      {"WKMenuItemIdentifierInspectElement", "", false},
      {"WKMenuItemIdentifierCopyLink", "", false},
      {"WKMenuItemIdentifierCopyImage", "", false},
      {"WKMenuItemIdentifierLookUp", "", false},
      {"WKMenuItemIdentifierShareMenu", "", false},
      {"wkmenuitemidentifiercopy", "", false},
      {"", "pasteAsPlainText:", false},
      {"", "copy", false},
      {"", "", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(is_edit_command(c.identifier, c.action), c.edit)
        << "'" << c.identifier << "' '" << c.action << "'";
}

// Items that are not separators: an editing command by a documented action or WebKit's
// identifier, WebKit's other items by its naming, anything else told by neither.
TEST(ContextMenu, EntriesByIdentifierAndAction) {
  struct Case {
    const char* identifier;
    const char* action;
    MenuEntry entry;
  } cases[] = {
      {"WKMenuItemIdentifierCopy", "", MenuEntry::Edit},
      {"", "paste:", MenuEntry::Edit},
      {"SomeOtherCopy", "copy:", MenuEntry::Edit},
      {"WKMenuItemIdentifierReload", "", MenuEntry::Other},
      {"WKMenuItemIdentifierShareMenu", "_performShare:", MenuEntry::Other},
      {"", "", MenuEntry::Unknown},
      {"", "_performWebAction:", MenuEntry::Unknown},
      {"WebKitCopy", "", MenuEntry::Unknown},
      {"wkmenuitemidentifierreload", "", MenuEntry::Unknown},
  };
  for (const auto& c : cases)
    EXPECT_EQ(menu_entry(c.identifier, c.action), c.entry)
        << "'" << c.identifier << "' '" << c.action << "'";
}

// A menu written as a string: E an editing command, - a separator, o another item WebKit names as
// its own, u an item told by neither its identifier nor its action.
std::vector<MenuEntry> menu(std::string_view text) {
  std::vector<MenuEntry> out;
  for (char c : text)
    out.push_back(c == 'E'   ? MenuEntry::Edit
                  : c == '-' ? MenuEntry::Separator
                  : c == 'u' ? MenuEntry::Unknown
                             : MenuEntry::Other);
  return out;
}

std::string kept(std::string_view text) {
  auto flags = kept_menu_entries(menu(text));
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i)
    if (flags[i]) out += text[i];
  return out;
}

TEST(ContextMenu, KeepsEditingCommandsAndTheSeparatorsBetweenThem) {
  struct Case {
    const char* menu;
    const char* kept;
  } cases[] = {
      {"", ""},
      {"ooo", ""},  // a page without a text field: no menu at all
      {"o-o-o", ""},
      {"EEE", "EEE"},      // a text field: Cut, Copy, Paste
      {"o-EEE-o", "EEE"},  // no leading or trailing separator
      {"--EEE--", "EEE"},
      {"EoE", "EE"},
      {"E-o-E", "E-E"},  // one separator where two groups met
      {"E--E", "E-E"},   // never doubled
      {"EE-oo-E-", "EE-E"},
      {"oE-o", "E"},  // selected text: Copy alone
  };
  for (const auto& c : cases) EXPECT_EQ(kept(c.menu), c.kept) << c.menu;
}

// A WebKit whose items carry neither a known identifier nor a documented action: its menu is
// shown as it made it (Copy and Paste among it), never emptied on a guess.
TEST(ContextMenu, KeepsTheMenuWhenNoItemIsToldApart) {
  struct Case {
    const char* menu;
    const char* kept;
  } cases[] = {
      {"uuu", "uuu"},   {"u-u-u", "u-u-u"},
      {"uEu", "E"},  // an editing command told: the rule applies
      {"uo", ""},    // WebKit's own naming seen: the rule applies
      {"E-u-E", "E-E"},
  };
  for (const auto& c : cases) EXPECT_EQ(kept(c.menu), c.kept) << c.menu;
}

}  // namespace
}  // namespace host
