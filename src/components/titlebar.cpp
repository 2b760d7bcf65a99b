/*
 * Builds the bar and turns pointer events into window commands sent through the owner component. A
 * click on a button sends Minimize, ToggleMaximize or Hide, while a press elsewhere on the bar
 * sends StartDrag. The handlers refer to the owner and not to the `TitleBar`, so the bar object
 * can be a temporary, but the owner must outlive the handlers.
 */
#include "components/titlebar.hpp"

namespace components::titlebar {

namespace {

// The hover background is left to each button, since close turns red and the others grey. The
// focus ring is inset so that it is drawn within the button.
constexpr const char* BUTTON_CLASSES =
    "w-[46px] h-full flex items-center justify-center text-gray-400 hover:text-white "
    "transition-colors focus:outline-none focus-visible:text-white focus-visible:ring-2 "
    "focus-visible:ring-inset focus-visible:ring-blue-400";

// The view box matches the 12-pixel size, so one unit in the shapes below is one CSS pixel.
ui::Node icon_svg() {
  return ui::svg()
      .attr("width", "12")
      .attr("height", "12")
      .attr("viewBox", "0 0 12 12")
      .attr("aria-hidden", "true");
}

}  // namespace

ui::Node TitleBar::render() const {
  ui::Component& owner = owner_;
  // Makes a handler for one command: `c` is copied, and `owner` refers to the component itself, so
  // both stay valid after `render()` returns.
  auto command = [&owner](ui::WindowCommand c) { return [&owner, c] { owner.window_command(c); }; };

  // The bar spans y 5.5 to 6.5, centred on the middle of the 12-unit box.
  auto minimize = ui::button()
                      .id(MINIMIZE_ID)
                      .attr("type", "button")
                      .title(MINIMIZE_TOOLTIP)
                      .cls(BUTTON_CLASSES)
                      .cls("hover:bg-gray-800")
                      .on("click", command(ui::WindowCommand::Minimize))
                      .add(icon_svg().add(ui::rect()
                                              .attr("x", "0")
                                              .attr("y", "5.5")
                                              .attr("width", "12")
                                              .attr("height", "1")
                                              .attr("fill", "currentColor")));
  // A stroke is centred on its outline, so this square, from 1.1 to 10.9, paints from 0.6 to 11.4
  // and is not clipped.
  auto maximize = ui::button()
                      .id(MAXIMIZE_ID)
                      .attr("type", "button")
                      .title(MAXIMIZE_TOOLTIP)
                      .cls(BUTTON_CLASSES)
                      .cls("hover:bg-gray-800")
                      .on("click", command(ui::WindowCommand::ToggleMaximize))
                      .add(icon_svg().add(ui::rect()
                                              .attr("x", "1.1")
                                              .attr("y", "1.1")
                                              .attr("width", "9.8")
                                              .attr("height", "9.8")
                                              .attr("fill", "none")
                                              .attr("stroke", "currentColor")
                                              .attr("stroke-width", "1")));
  // Sends Hide, so this button puts the window away without ending the program.
  auto close = ui::button()
                   .id(CLOSE_ID)
                   .attr("type", "button")
                   .title(CLOSE_TOOLTIP)
                   .cls(BUTTON_CLASSES)
                   .cls("hover:bg-red-600")
                   .on("click", command(ui::WindowCommand::Hide))
                   .add(icon_svg().add(ui::path()
                                           .attr("d", "M1 1L11 11M11 1L1 11")
                                           .attr("fill", "none")
                                           .attr("stroke", "currentColor")
                                           .attr("stroke-width", "1.6")));

  // The height must agree with the 46 pixels that the pages subtract from the viewport; `shrink-0`
  // stops a tall page from squeezing the bar.
  return ui::div()
      .id(BAR_ID)
      .cls(
          "flex items-center justify-between h-[46px] shrink-0 select-none bg-gray-950 "
          "border-b border-gray-800")
      .on("mousedown", command(ui::WindowCommand::StartDrag))
      .add(ui::div().cls("pl-4 text-sm font-medium text-slate-400 truncate").text(CAPTION),
           // Presses on the buttons stop here so they never start a drag.
           ui::div()
               .id(BUTTONS_ID)
               .cls("flex h-full shrink-0")
               .stop("mousedown")
               .add(std::move(minimize), std::move(maximize), std::move(close)));
}

}  // namespace components::titlebar
