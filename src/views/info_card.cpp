#include "views/info_card.hpp"

#include "components/card.hpp"

namespace views::dashboard {

ui::Node InfoCard::render() const {
  auto body = ui::div().cls("p-5 space-y-3");
  for (const CardField& row : rows_) {
    body.add(
        ui::div()
            .attr("data-label", row.label)
            .add(ui::p()
                     .cls("text-xs font-medium uppercase tracking-wide text-gray-400 mb-1")
                     .text(row.label),
                 ui::p()
                     .cls("text-sm text-gray-100 bg-gray-900/50 rounded-lg px-3 py-2 break-all")
                     .text(row.value)));
  }
  return components::card(ui::div().attr("data-card", title_), "overflow-hidden")
      .add(components::card_header(
               "px-5 py-4",
               ui::span()
                   .cls("w-10 h-10 rounded-lg bg-blue-900/40 flex items-center justify-center "
                        "text-xl")
                   .text(icon_),
               ui::h3().cls("font-bold text-white").text(title_)),
           std::move(body));
}

}  // namespace views::dashboard
