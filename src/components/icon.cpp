/*
 * Draws the path as an unfilled outline two grid units wide, so at 16 pixels across the line is 2
 * * 16 / 24, about 1.3 pixels.
 */
#include "components/icon.hpp"

namespace components {

ui::Node icon(const char* path_d, const char* classes) {
  return ui::svg()
      .cls(classes)
      .attr("viewBox", "0 0 24 24")
      .attr("fill", "none")
      .attr("stroke", "currentColor")
      .attr("stroke-width", "2")
      .attr("stroke-linecap", "round")
      .attr("stroke-linejoin", "round")
      .attr("aria-hidden", "true")
      .add(ui::path().attr("d", path_d));
}

}  // namespace components
