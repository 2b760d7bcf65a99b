/*
 * Builds the row as one `group` element, which lets the `group-hover:` classes on both the label
 * and the value box react to the pointer anywhere in the row. `break-all` wraps long values
 * without spaces inside the box.
 */
#include "components/info_row.hpp"

namespace components {

ui::Node InfoRow::render() const {
  return ui::div()
      .cls("group")
      .attr("data-label", label_)
      .add(ui::p()
               .cls("flex items-center gap-2 mb-1.5 text-xs font-bold uppercase tracking-wide "
                    "text-gray-400 transition-colors group-hover:text-blue-400")
               .add(ui::span().cls("text-base").text(icon_), ui::span().text(label_)),
           ui::p()
               .attr("data-value", "")
               .cls("text-sm text-gray-100 bg-gray-900/50 rounded-lg px-3 py-2 border "
                    "border-gray-700 break-all transition-colors group-hover:border-blue-500/50")
               .text(value_));
}

}  // namespace components
