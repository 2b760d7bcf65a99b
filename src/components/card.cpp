#include "components/card.hpp"

#include <utility>

namespace components {

ui::Node card(ui::Node element, std::string_view more) {
  return std::move(element)
      .cls("rounded-xl bg-gray-800/90 shadow-md border border-gray-700")
      .cls(more);
}

ui::Node card_header(std::string_view padding, ui::Node icon, ui::Node title) {
  return ui::div()
      .cls("flex items-center gap-3")
      .cls(padding)
      .cls("border-b border-gray-700")
      .add(std::move(icon), std::move(title));
}

}  // namespace components
