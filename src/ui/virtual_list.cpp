/*
 * Builds only the rows of a long list that lie near the viewport and fills the rest of its height
 * with empty spacers. A scroll event handled through the attached container updates the stored
 * offset and height, and invalidates the owner when the visible rows may differ. The next render
 * turns that state into an index range and calls the row callback for those indexes only.
 */
#include "ui/virtual_list.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

namespace ui {

// With 100 rows of 20 px, scroll 250, viewport 100 and overscan 3, the top row is 12 and 6 rows
// are in view, giving rows 9 to 20 (`last` is 21, exclusive), 180 px before and 1580 px after.
VirtualRange visible_range(std::size_t count, int row_height, std::int64_t scroll_top,
                           std::int64_t viewport, int overscan) {
  VirtualRange r;
  if (count == 0) return r;
  const std::int64_t h = std::max(row_height, 1);
  const std::int64_t n = static_cast<std::int64_t>(count);
  // Rounds up, then adds one row, because a viewport starting partway into a row touches one more.
  const std::int64_t in_view =
      std::max<std::int64_t>(1, (std::max<std::int64_t>(viewport, 0) + h - 1) / h + 1);
  std::int64_t top_row = std::max<std::int64_t>(scroll_top, 0) / h;
  // Scrolled past the end of a list that has just become shorter: show its last rows.
  top_row = std::min(top_row, std::max<std::int64_t>(0, n - in_view));
  const std::int64_t first = std::max<std::int64_t>(0, top_row - overscan);
  const std::int64_t last = std::min(n, top_row + in_view + overscan);
  r.first = static_cast<std::size_t>(first);
  r.last = static_cast<std::size_t>(last);
  r.before_px = first * h;
  r.after_px = (n - last) * h;
  return r;
}

namespace {

std::optional<std::int64_t> read_px(std::string_view text) {
  // The page runtime sends numbers as JavaScript writes them ("120", "120.5").
  double v = 0;
  try {
    std::size_t used = 0;
    v = std::stod(std::string(text), &used);
    // Rejects trailing characters, so "120px" is not read as 120.
    if (used != text.size()) return std::nullopt;
  } catch (const std::exception&) {
    return std::nullopt;
  }
  // The bound keeps the cast and the later row arithmetic within 64 bits.
  if (!std::isfinite(v) || v < 0 || v > 1e12) return std::nullopt;
  return static_cast<std::int64_t>(v);
}

}  // namespace

std::optional<ScrollPosition> parse_scroll_value(std::string_view value) {
  auto comma = value.find(',');
  if (comma == std::string_view::npos) return std::nullopt;
  auto top = read_px(value.substr(0, comma));
  auto height = read_px(value.substr(comma + 1));
  if (!top || !height) return std::nullopt;
  return ScrollPosition{*top, *height};
}

VirtualList::VirtualList(Component& owner, Options options)
    : owner_(owner), options_(options), height_(options.initial_viewport) {}

Node VirtualList::attach(Node container) {
  container.attr("data-virtual-list", std::to_string(options_.row_height));
  // The handler holds `this`, so the list must stay alive and in place while the handler can run.
  container.on("scroll", [this](const PageEvent& e) { on_scroll(e); });
  return container;
}

VirtualRange VirtualList::range(std::size_t count) const {
  return visible_range(count, options_.row_height, top_, height_, options_.overscan);
}

void VirtualList::on_scroll(const PageEvent& event) {
  auto pos = parse_scroll_value(event.value);
  if (!pos) return;
  const std::int64_t h = std::max(options_.row_height, 1);
  // The range depends only on these two quotients: with 20 px rows, moving from 45 to 55 stays in
  // row 2 and needs no render.
  const bool changed =
      pos->top / h != top_ / h || (pos->height + h - 1) / h != (height_ + h - 1) / h;
  top_ = pos->top;
  height_ = pos->height;
  if (changed) owner_.invalidate();
}

namespace {

// Zero padding and border keep the cell from adding to the spacer's height.
Node spacer_row(std::int64_t px, int columns) {
  return tr()
      .attr("aria-hidden", "true")
      .attr("data-spacer", "")
      .add(td().attr("colspan", std::to_string(columns))
               .style("height: " + std::to_string(px) + "px; padding: 0; border: 0"));
}

Node spacer_div(std::int64_t px) {
  return div()
      .attr("aria-hidden", "true")
      .attr("data-spacer", "")
      .style("height: " + std::to_string(px) + "px");
}

}  // namespace

Node VirtualList::table_rows(std::size_t count, int columns,
                             const std::function<Node(std::size_t)>& row) const {
  VirtualRange r = range(count);
  Node out = Node::fragment();
  if (r.before_px > 0) out.add(spacer_row(r.before_px, columns));
  for (std::size_t i = r.first; i < r.last; ++i) out.add(row(i));
  if (r.after_px > 0) out.add(spacer_row(r.after_px, columns));
  return out;
}

Node VirtualList::rows(std::size_t count, const std::function<Node(std::size_t)>& row) const {
  VirtualRange r = range(count);
  Node out = Node::fragment();
  if (r.before_px > 0) out.add(spacer_div(r.before_px));
  for (std::size_t i = r.first; i < r.last; ++i) out.add(row(i));
  if (r.after_px > 0) out.add(spacer_div(r.after_px));
  return out;
}

}  // namespace ui
