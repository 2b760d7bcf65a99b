#include "views/toolbox_parts.hpp"

#include "views/route.hpp"
#include "views/sidebar.hpp"
#include "views/toolbox_texts.hpp"

namespace views::toolbox {

std::string tool_card_id(std::string_view id) {
  return "tool-" + std::string(id);
}

ui::Node tool_button(const ToolItem& tool, const CardState& state, bool supported,
                     const ToolActions& actions) {
  auto button =
      ui::button()
          .id(tool_card_id(tool.id))
          .attr("type", "button")
          .attr("data-supported", supported ? "true" : "false")
          .flag("disabled", !supported || state.running)
          .cls(
              "group w-full h-full text-left rounded-xl border p-5 transition-all duration-200 "
              "overflow-hidden")
          .cls_if(supported,
                  "bg-gray-800 border-gray-700 hover:border-blue-500 hover:shadow-lg "
                  "cursor-pointer")
          .cls_if(!supported, "bg-gray-800/60 border-gray-700 opacity-60 cursor-not-allowed");
  // The name turns blue under the pointer on every card, supported or not.
  auto title = ui::div().add(ui::h3()
                                 .cls("font-semibold text-white transition-colors "
                                      "group-hover:text-blue-400")
                                 .text(tool.name));
  if (!supported)
    title.add(ui::span()
                  .attr("data-badge", "unsupported")
                  .cls("inline-block mt-1 px-2 py-0.5 rounded text-xs font-medium bg-red-900/50 "
                       "text-red-300")
                  .text(texts::UNSUPPORTED_BADGE));
  button.add(ui::div()
                 .cls("flex items-start gap-4")
                 .add(ui::span()
                          .cls("w-12 h-12 shrink-0 rounded-lg bg-blue-900/40 flex items-center "
                               "justify-center "
                               "text-2xl transition-transform group-hover:scale-110")
                          .text(tool.icon),
                      ui::div().cls("min-w-0").add(
                          std::move(title),
                          ui::p().cls("mt-2 text-sm text-gray-400").text(tool.description))));
  if (state.running)
    button.add(ui::div()
                   .attr("data-running", "")
                   .cls("mt-4 -mx-5 -mb-5 px-5 py-2 bg-blue-900/50 flex items-center gap-2 "
                        "text-sm text-blue-300")
                   .add(ui::span().cls("w-3 h-3 rounded-full border-2 border-blue-300 "
                                       "border-t-transparent animate-spin"),
                        ui::span().text(texts::RUNNING)));
  ToolItem item = tool;
  button.on("click", [on = actions.on_click, item] { on(item); });

  auto cell = ui::div().cls("relative").add(std::move(button));
  if (state.show_result && state.result) {
    const bool good = is_success_text(*state.result);
    cell.add(ui::div()
                 .attr("data-result", good ? "success" : "failure")
                 .cls("absolute left-0 right-0 top-full mt-2 z-10 rounded-lg border px-4 py-3 "
                      "text-sm shadow-lg animate-slide-up")
                 .cls_if(good, "bg-green-900/80 border-green-700 text-green-300")
                 .cls_if(!good, "bg-red-900/80 border-red-700 text-red-300")
                 .attr("role", "status")
                 .on("escape", [on = actions.on_close, item] { on(item); })
                 .text(*state.result));
  }
  return cell;
}

ui::Node tool_section(const ToolSection& section, const std::map<std::string, CardState>& cards,
                      std::string_view platform, const ToolActions& actions) {
  static const CardState blank;
  auto grid = ui::div().cls("grid grid-cols-1 md:grid-cols-2 xl:grid-cols-3 gap-4");
  for (const ToolItem& tool : section.tools) {
    auto it = cards.find(tool.id);
    grid.add(tool_button(tool, it == cards.end() ? blank : it->second, is_supported(tool, platform),
                         actions));
  }
  return ui::section()
      .attr("data-section", section.title)
      .cls("rounded-2xl bg-gray-800/50 backdrop-blur border border-gray-700 p-6 animate-slide-up")
      .style("animation-delay: " + section.delay)
      .add(ui::div()
               .cls("flex items-center gap-4 pb-4 mb-5 border-b border-gray-700")
               .add(ui::span()
                        .cls("w-12 h-12 rounded-xl bg-gray-700 flex items-center justify-center "
                             "text-2xl")
                        .text(section.icon),
                    ui::div().add(ui::h2().cls("text-xl font-bold text-white").text(section.title),
                                  ui::p().cls("text-sm text-gray-400").text(section.description))),
           std::move(grid));
}

ui::Node toolbox_content(const std::vector<ToolSection>& sections,
                         const std::map<std::string, CardState>& cards, std::string_view platform,
                         const ToolActions& actions) {
  auto column =
      ui::div()
          .attr("data-page", "toolbox")
          .cls("max-w-[80rem] mx-auto p-8 space-y-10 animate-fade-in")
          .add(ui::div().add(page_heading()
                                 .cls("flex items-center gap-3 text-3xl font-bold text-white mb-2")
                                 .add(ui::span().text("⚙️"),
                                      ui::span().text(route_info(Route::Toolbox).title)),
                             ui::p().cls("text-gray-400").text(texts::SUBTITLE)));
  for (const ToolSection& section : sections)
    column.add(tool_section(section, cards, platform, actions));
  return column;
}

}  // namespace views::toolbox
