#include "views/software_list_parts.hpp"

#include "components/icon.hpp"
#include "views/route.hpp"
#include "views/sidebar.hpp"
#include "views/software_list_rules.hpp"
#include "views/software_list_texts.hpp"

namespace views::software_list {
namespace {

constexpr const char* ARROWS =
    "M4 4v5h.58M19.94 11A8 8 0 0 0 4.58 9M4.58 9H9m11 11v-5h-.58m0 0a8 8 0 0 1-15.36-2m15.36 2H15";
constexpr const char* MAGNIFIER = "M21 21l-5.2-5.2M17 10a7 7 0 1 1-14 0 7 7 0 0 1 14 0z";

ui::Node spinner(const char* classes) {
  return ui::div()
      .attr("data-spinner", "")
      .cls("animate-spin rounded-full border-t-transparent")
      .cls(classes);
}

ui::Node header(const PageProps& p) {
  ui::Node left = ui::div().add(page_heading()
                                    .cls("text-2xl font-bold text-white")
                                    .text(route_info(Route::SoftwareList).title));
  if (p.software) {
    left.add(
        ui::p().id(SUMMARY_ID).cls("text-gray-400 mt-1 text-sm").text(summary_line(*p.software)));
  } else {
    left.add(ui::p().id(SUMMARY_ID).cls("text-gray-400 mt-1 text-sm").text(texts::SUBTITLE));
  }
  ui::Node button = ui::button()
                        .id(COLLECT_BUTTON_ID)
                        .attr("type", "button")
                        .flag("disabled", p.busy)
                        .cls(
                            "flex items-center gap-2 px-4 py-2 rounded-lg bg-blue-600 text-white "
                            "text-sm font-medium transition-colors focus:outline-none "
                            "focus-visible:ring-2 focus-visible:ring-blue-400")
                        .cls(p.busy ? "opacity-50 cursor-not-allowed" : "hover:bg-blue-700")
                        .on("click", [on = p.on_collect] { on(); });
  if (p.busy) {
    button.add(spinner("h-4 w-4 border-2 border-white"), ui::span().text(texts::COLLECTING));
  } else {
    button.add(components::icon(ARROWS, "w-4 h-4"), ui::span().text(texts::RECOLLECT));
  }
  return ui::div()
      .cls("flex items-start justify-between mb-6")
      .add(std::move(left), std::move(button));
}

ui::Node search_field(const PageProps& p) {
  return ui::div()
      .cls("relative mb-4")
      .add(ui::div()
               .cls("absolute inset-y-0 left-0 pl-3 flex items-center pointer-events-none "
                    "text-gray-500")
               .add(components::icon(MAGNIFIER, "w-5 h-5")),
           ui::input()
               .id(SEARCH_ID)
               .attr("type", "search")
               .attr("autocomplete", "off")
               .attr("spellcheck", "false")
               .attr("placeholder", texts::SEARCH_PLACEHOLDER)
               .attr("value", *p.search)
               .cls("w-full pl-10 pr-4 py-2.5 rounded-lg bg-gray-800 border border-gray-700 "
                    "text-white "
                    "placeholder-gray-500 focus:outline-none focus:ring-2 focus:ring-blue-500 "
                    "focus:border-transparent")
               .on("input", [on = p.on_search](const ui::PageEvent& e) { on(e.value); }));
}

ui::Node message(const char* icon_text, const char* text) {
  return ui::div()
      .attr("data-state", "message")
      .cls("flex flex-col items-center justify-center py-16 text-center")
      .add(ui::div().cls("text-5xl mb-4").text(icon_text),
           ui::p().cls("text-gray-300 text-lg").text(text));
}

ui::Node table(const PageProps& p) {
  auto th = [](const char* label, const char* width) {
    return ui::th()
        .cls(
            "sticky top-0 z-10 bg-gray-800 px-4 py-3 text-left text-xs font-semibold uppercase "
            "tracking-wider text-gray-400 border-b border-gray-700")
        .cls(width)
        .text(label);
  };
  const auto& all = p.software->software;
  const auto& filtered = *p.filtered;
  auto row = [&](std::size_t i) { return software_row(all[filtered[i]], i); };
  ui::Node scroll =
      ui::div()
          .id(SCROLL_ID)
          // The rows hold nothing to focus: the list itself takes focus so that a keyboard can
          // scroll it.
          .attr("tabindex", "0")
          .cls(
              "overflow-y-auto h-[calc(100vh-330px)] min-h-[224px] focus:outline-none "
              "focus-visible:ring-2 focus-visible:ring-inset focus-visible:ring-blue-400")
          .add(ui::table()
                   .cls("w-full table-fixed border-collapse text-sm")
                   .add(ui::thead().add(ui::tr().add(th(texts::COLUMN_NAME, "w-[44%]"),
                                                     th(texts::COLUMN_VERSION, "w-[16%]"),
                                                     th(texts::COLUMN_PUBLISHER, "w-[20%]"),
                                                     th(texts::COLUMN_INSTALL_DATE, "w-[20%]"))),
                        ui::tbody().id(ROWS_ID).add(p.rows->table_rows(filtered.size(), 4, row))));
  return p.rows->attach(std::move(scroll));
}

ui::Node panel_body(const PageProps& p) {
  if (p.busy) {
    return ui::div()
        .attr("data-state", "loading")
        .cls("flex flex-col items-center justify-center py-16 text-gray-400")
        .add(spinner("h-12 w-12 border-4 border-blue-500 mb-4"), ui::p().text(texts::LOADING));
  }
  if (p.error) {
    return ui::div()
        .attr("data-state", "error")
        .cls("flex flex-col items-center justify-center py-16 px-8 text-center")
        .add(ui::div()
                 .cls("w-16 h-16 rounded-full bg-red-900/40 flex items-center justify-center "
                      "text-3xl mb-4")
                 .text(texts::WARNING_ICON),
             ui::h3().cls("text-lg font-semibold text-red-300").text(texts::LOAD_FAILED),
             ui::p()
                 .id("software-error")
                 .cls("text-sm text-gray-400 mt-2 break-all")
                 .text(*p.error));
  }
  if (!p.software) return message(texts::BOX_ICON, texts::NOT_COLLECTED);
  if (p.software->software.empty()) return message(texts::BOX_ICON, texts::NO_SOFTWARE_DATA);
  return table(p);
}

}  // namespace

// Rows keep one fixed height (the list renders only the rows in view), so a long text is cut
// with an ellipsis; every cut text carries its full text as its tooltip.
ui::Node software_row(const inventory::SoftwareInfo& entry, std::size_t index) {
  ui::Node name_cell = ui::td()
                           .cls("px-4 py-1 align-middle")
                           .add(ui::div()
                                    .attr("data-name", "")
                                    .cls("font-bold text-white truncate")
                                    .title(entry.name)
                                    .text(entry.name));
  if (entry.install_location) {
    name_cell.add(ui::div()
                      .attr("data-location", "")
                      .cls("text-xs text-gray-400 truncate")
                      .title(*entry.install_location)
                      .text(*entry.install_location));
  }
  auto plain = [](const std::optional<std::string>& v) {
    auto cell = ui::td().cls("px-4 py-1 align-middle text-gray-300 truncate");
    if (v) cell.title(*v);
    return std::move(cell).text(v ? *v : texts::MISSING);
  };
  return ui::tr()
      .attr("data-row", std::to_string(index))
      .cls("h-[56px] hover:bg-gray-700/40 animate-slide-up")
      .style(row_delay_style(index))
      .add(
          std::move(name_cell),
          ui::td()
              .cls("px-4 py-1 align-middle")
              .add(ui::span()
                       .attr("data-version", "")
                       .cls("inline-block max-w-full truncate px-2 py-0.5 rounded-full bg-gray-700 "
                            "text-gray-300 text-xs")
                       .title(entry.version)
                       .text(entry.version)),
          plain(entry.publisher), plain(entry.install_date));
}

ui::Node software_list_content(const PageProps& p) {
  ui::Node page = ui::div().id(route_info(Route::SoftwareList).id).cls("p-8").add(header(p));
  if (p.software) page.add(search_field(p));
  page.add(ui::div()
               .id(PANEL_ID)
               .cls("bg-gray-800 rounded-xl border border-gray-700 overflow-hidden")
               .add(panel_body(p)));
  const bool table_shown = !p.busy && !p.error && p.software && !p.software->software.empty();
  if (table_shown && p.filtered->size() < p.software->software.size()) {
    page.add(ui::p()
                 .id(FOOTER_ID)
                 .cls("mt-3 text-sm text-gray-400")
                 .text(showing_text(p.filtered->size(), p.software->software.size())));
  }
  return page;
}

}  // namespace views::software_list
