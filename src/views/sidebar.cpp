#include "views/sidebar.hpp"

#include "components/layout.hpp"
#include "ui/document.hpp"
#include "ui/router.hpp"
#include "views/dashboard_rules.hpp"
#include "views/route.hpp"
#include "views/texts.hpp"

namespace views {
namespace {

ui::Node brand_block() {
  return ui::div()
      .cls("shrink-0 flex items-center gap-3 px-5 py-5 border-b border-gray-700")
      .add(ui::img()
               .attr("src", ui::asset_url(LOGO_ASSET))
               .attr("alt", texts::LOGO_ALT)
               .attr("width", "40")
               .attr("height", "40")
               .cls("w-10 h-10 rounded-lg"),
           ui::div().cls("min-w-0").add(
               ui::p().cls("text-lg font-bold text-white").text(texts::BRAND_NAME),
               ui::p().cls("text-xs text-gray-400").text(texts::SIDEBAR_SUBTITLE)));
}

ui::Node update_badge_node(bool has_update, bool is_mandatory) {
  switch (dashboard::update_badge(has_update, is_mandatory)) {
    case dashboard::UpdateBadge::Mandatory:
      return ui::span()
          .id(UPDATE_BADGE_ID)
          .attr("data-badge", "mandatory")
          .cls(
              "absolute right-3 top-1/2 -translate-y-1/2 px-2 py-0.5 rounded-full bg-red-600 "
              "text-white text-xs font-bold animate-pulse-halo")
          .text(texts::MANDATORY_BADGE);
    case dashboard::UpdateBadge::Dot:
      return ui::span()
          .id(UPDATE_BADGE_ID)
          .attr("data-badge", "dot")
          .cls(
              "absolute right-3 top-1/2 -translate-y-1/2 w-2 h-2 rounded-full bg-blue-500 "
              "animate-pulse");
    case dashboard::UpdateBadge::None:
      break;
  }
  return ui::Node::fragment();
}

}  // namespace

std::string nav_entry_id(std::string_view page) {
  return "nav-" + std::string(page);
}

ui::Node Sidebar::render() const {
  auto nav = ui::nav().cls("flex-1 overflow-y-auto px-3 py-4 space-y-1");
  for (const RouteInfo& entry : routes()) {
    if (!entry.in_sidebar) continue;
    const bool active = entry.route == props_.current;
    const bool is_update = entry.route == Route::Update;
    ui::Component* owner = &owner_;
    const std::string path = entry.path;
    auto link = ui::a()
                    .id(nav_entry_id(entry.id))
                    .cls("flex items-center gap-3 px-4 py-3 rounded-lg transition-colors")
                    .cls_if(active, "font-medium bg-blue-900/30 text-blue-400")
                    .cls_if(!active, "text-gray-300 hover:bg-gray-700")
                    .cls_if(is_update, "relative");
    if (props_.locked) {
      // No target and no handler: nothing to follow while the installation ends the process.
      link.attr("aria-disabled", "true").cls("opacity-50 cursor-not-allowed");
    } else {
      link.attr("href", path).on("click", [owner, path] { owner->router().push(path); });
    }
    if (active) link.attr("aria-current", "page");
    link.add(ui::span().cls("text-xl").text(entry.icon), ui::span().text(entry.label));
    if (is_update) link.add(update_badge_node(props_.has_update, props_.is_mandatory_update));
    nav.add(std::move(link));
  }

  auto logout = ui::button()
                    .id(LOGOUT_BUTTON_ID)
                    .attr("type", "button")
                    .flag("disabled", props_.is_logging_out || props_.locked)
                    .cls(
                        "mt-3 w-full px-4 py-2 rounded-lg text-sm text-red-400 hover:bg-red-900/20 "
                        "transition-colors disabled:opacity-50 disabled:cursor-not-allowed")
                    .text(props_.is_logging_out ? texts::SIGNING_OUT : texts::SIGN_OUT);
  // A disabled button never reports clicks; the handler is left out as well, so nothing reaches
  // the page while a sign-out runs.
  if (!props_.is_logging_out && !props_.locked && props_.on_logout)
    logout.on("click", props_.on_logout);

  auto user =
      ui::div()
          .cls("shrink-0 px-4 py-4 border-t border-gray-700")
          .add(ui::div()
                   .cls("flex items-center gap-3")
                   .add(ui::div()
                            .cls("w-10 h-10 shrink-0 rounded-full bg-gray-600 flex items-center "
                                 "justify-center text-lg")
                            .text(texts::ICON_AVATAR),
                        ui::div()
                            .cls("flex-1 min-w-0")
                            .add(ui::p()
                                     .id(USER_NAME_ID)
                                     .cls("text-sm font-medium text-white truncate")
                                     .title(props_.user_name)
                                     .text(props_.user_name),
                                 ui::p().cls("text-xs text-gray-400").text(texts::SIGNED_IN))),
               std::move(logout));

  return ui::aside()
      .id(SIDEBAR_ID)
      .cls("w-64 shrink-0 flex flex-col bg-gray-800 shadow-lg")
      .cls(components::CONTENT_HEIGHT)
      .add(brand_block(), std::move(nav), std::move(user));
}

ui::Node page_heading() {
  return ui::h1().attr("tabindex", "-1").attr(PAGE_HEADING_ATTR, "");
}

ui::Node page_frame(const Sidebar& sidebar, ui::Node content) {
  return ui::div()
      .cls("flex overflow-hidden bg-gray-900")
      .cls(components::CONTENT_HEIGHT)
      .add(sidebar.render(), ui::main()
                                 .id("page-main")
                                 // A keyboard can scroll the content even where it holds
                                 // nothing to focus (the dashboard).
                                 .attr("tabindex", "0")
                                 .cls("focus:outline-none focus-visible:ring-2 "
                                      "focus-visible:ring-inset focus-visible:ring-blue-400")
                                 .cls("flex-1 min-w-0 overflow-y-auto")
                                 .cls(components::CONTENT_HEIGHT)
                                 .add(std::move(content)));
}

}  // namespace views
