#pragma once
// The card the pages are built of: a rounded, lightly shaded panel with a thin border, and the
// strip with an icon and a title across its top.
#include <string_view>

#include "ui/node.hpp"

namespace components {

// `element` (a section, a div, with what it already carries) framed as a card; `more` are the
// card's own further classes (padding, overflow, animation).
ui::Node card(ui::Node element, std::string_view more = {});
// An icon and a title side by side above a thin rule; `padding` sizes the strip ("px-6 py-4").
ui::Node card_header(std::string_view padding, ui::Node icon, ui::Node title);

}  // namespace components
