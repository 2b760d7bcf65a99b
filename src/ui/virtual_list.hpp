#pragma once
// A window over a long list of rows of one fixed height: a render shows only the rows in view
// plus a margin, with spacers of the right height standing in for the rest, so a list of
// thousands of entries costs a few dozen rows per render and per morph however long it is.
//
// The scroll container carries a "scroll" handler (`attach`); the page runtime reports its
// scroll position and height as "top,height" at most once per frame, and again whenever the
// container's height changes (first appearance, window resize). The list schedules a render
// only when the first row in view or the number of rows in view changes.
//
//   ui::VirtualList rows_{*this, {.row_height = 56}};
//   ...
//   rows_.attach(ui::div().cls("overflow-y-auto h-96")).add(
//       ui::table().add(ui::tbody().add(rows_.table_rows(items.size(), 4, [&](size_t i) {
//         return ui::tr().add(ui::td().text(items[i].name));
//       }))));
//
// App runtime only, like the component that owns it.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "ui/component.hpp"
#include "ui/node.hpp"

namespace ui {

// The rows [first, last) to render and the heights of the spacers before and after them.
struct VirtualRange {
  std::size_t first = 0;
  std::size_t last = 0;
  std::int64_t before_px = 0;
  std::int64_t after_px = 0;
  bool operator==(const VirtualRange&) const = default;
};

// The window for `count` rows of `row_height` pixels, scrolled to `scroll_top` in a container
// `viewport` pixels high, with `overscan` extra rows on each side. A scroll position beyond the
// end (the list just got shorter) shows the last rows.
VirtualRange visible_range(std::size_t count, int row_height, std::int64_t scroll_top,
                           std::int64_t viewport, int overscan);

// Reads the value of a scroll event, "top,height" in pixels (fractions allowed, rounded down).
struct ScrollPosition {
  std::int64_t top = 0;
  std::int64_t height = 0;
};
std::optional<ScrollPosition> parse_scroll_value(std::string_view value);

class VirtualList {
 public:
  struct Options {
    int row_height = 48;
    // Rows rendered beyond each edge of the view.
    int overscan = 12;
    // The container height assumed until the page runtime has reported the real one.
    int initial_viewport = 800;
  };

  VirtualList(Component& owner, Options options);

  // Adds the scroll handler to the scroll container and returns it.
  Node attach(Node container);
  // The window for `count` rows at the last reported position.
  VirtualRange range(std::size_t count) const;
  // The rows of the window between two spacer rows (`<tr>` with one cell spanning `columns`).
  Node table_rows(std::size_t count, int columns,
                  const std::function<Node(std::size_t)>& row) const;
  // The same with `<div>` spacers, for lists that are not tables.
  Node rows(std::size_t count, const std::function<Node(std::size_t)>& row) const;

  // Handles one scroll report; schedules a render when the rows in view changed.
  void on_scroll(const PageEvent& event);

  const Options& options() const { return options_; }
  std::int64_t scroll_top() const { return top_; }
  std::int64_t viewport() const { return height_; }

 private:
  Component& owner_;
  Options options_;
  std::int64_t top_ = 0;
  std::int64_t height_;
};

}  // namespace ui
