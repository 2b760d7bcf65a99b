#pragma once
// The toolbox page's markup, as pure functions of the catalogue and the cards' states.
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "ui/node.hpp"
#include "views/toolbox.hpp"

namespace views::toolbox {

using ToolClick = std::function<void(const ToolItem&)>;

// Element id of a tool's card button: "tool-" + id.
std::string tool_card_id(std::string_view id);

// What the cards do: a click on a card, and Escape while its result box is open (closes it).
struct ToolActions {
  ToolClick on_click;
  ToolClick on_close;
};

ui::Node tool_button(const ToolItem& tool, const CardState& state, bool supported,
                     const ToolActions& actions);
ui::Node tool_section(const ToolSection& section, const std::map<std::string, CardState>& cards,
                      std::string_view platform, const ToolActions& actions);
ui::Node toolbox_content(const std::vector<ToolSection>& sections,
                         const std::map<std::string, CardState>& cards, std::string_view platform,
                         const ToolActions& actions);

}  // namespace views::toolbox
