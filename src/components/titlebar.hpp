#pragma once
// The window's own title bar (the window has no system decorations): the caption, a drag area
// and the minimise, maximise and close-to-tray buttons.
#include "ui/component.hpp"
#include "ui/node.hpp"

namespace components::titlebar {

inline constexpr const char* CAPTION = "Korvane資訊客戶端";
inline constexpr const char* MINIMIZE_TOOLTIP = "縮小";
inline constexpr const char* MAXIMIZE_TOOLTIP = "最大化";
inline constexpr const char* CLOSE_TOOLTIP = "關閉到系統托盤";

// Element ids, for tests and the page's own styling.
inline constexpr const char* BAR_ID = "titlebar";
inline constexpr const char* BUTTONS_ID = "titlebar-buttons";
inline constexpr const char* MINIMIZE_ID = "titlebar-minimize";
inline constexpr const char* MAXIMIZE_ID = "titlebar-maximize";
inline constexpr const char* CLOSE_ID = "titlebar-close";

class TitleBar {
 public:
  // `owner` is the component rendering the bar; its window receives the button commands.
  explicit TitleBar(ui::Component& owner) : owner_(owner) {}
  ui::Node render() const;

 private:
  ui::Component& owner_;
};

}  // namespace components::titlebar
