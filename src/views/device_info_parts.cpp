#include "views/device_info_parts.hpp"

#include "components/card.hpp"
#include "components/info_row.hpp"
#include "ui/document.hpp"
#include "util/provider_settings.hpp"
#include "views/device_info_texts.hpp"
#include "views/route.hpp"
#include "views/sidebar.hpp"

namespace views::device_info {
namespace {

using components::InfoRow;

ui::Node card(const char* id, const char* icon, const char* title, const char* delay,
              ui::Node body) {
  return components::card(ui::section().id(id), "overflow-hidden animate-slide-up")
      .style(std::string("animation-delay: ") + delay)
      .add(components::card_header("px-6 py-4",
                                   ui::span()
                                       .cls("w-10 h-10 rounded-lg bg-blue-900/40 flex items-center "
                                            "justify-center text-xl")
                                       .text(icon),
                                   ui::h2().cls("text-lg font-bold text-white").text(title)),
           ui::div().cls("p-6").add(std::move(body)));
}

// Returns the node itself, so customer_card() can still put its data-state on the message.
ui::Node centred(const char* classes, std::string text) {
  return ui::p().cls("py-8 text-center").cls(classes).text(std::move(text));
}

}  // namespace

std::string address_text(const api::CustomerBindingInfo& b) {
  // City "台北市", no district and street "中山路1號" give "台北市中山路1號". Parts that are present but empty
  // add nothing either, so the fallback depends on the joined text and not on which parts exist.
  std::string joined =
      b.city_name.value_or("") + b.district_name.value_or("") + b.address.value_or("");
  return joined.empty() ? std::string(texts::NOT_PROVIDED) : joined;
}

// The fallback applies only to an absent name; a present one is returned as it is.
std::string engineer_text(const api::CustomerBindingInfo& b) {
  return b.responsible_engineer_name.value_or(texts::NOT_ASSIGNED);
}

// The order here is the order on the page, as contact_card() draws the rows in sequence. The
// settings are read again at each call.
std::vector<ContactRow> contact_rows() {
  namespace s = util::settings;
  return {
      {texts::PROVIDER_COMPANY_ICON, texts::COMPANY_LABEL, texts::PROVIDER_COMPANY_NAME},
      {texts::ADDRESS_ICON, texts::ADDRESS_LABEL, s::provider_address()},
      {texts::PHONE_ICON, texts::PHONE_LABEL, s::provider_phone()},
      {texts::FAX_ICON, texts::FAX_LABEL, s::provider_fax()},
      {texts::WEBSITE_ICON, texts::WEBSITE_LABEL, s::provider_website()},
      {texts::LINE_ICON, texts::LINE_LABEL, s::provider_line_id()},
  };
}

// The order of the tests matters. A view that is still loading has neither error nor contract and
// would otherwise be drawn as "empty", and the error has to be tested before the missing contract
// because a failed fetch leaves both conditions true. Each branch sets its own data-state:
// loading, error, empty, none or bound.
ui::Node customer_card(const ContractView& view) {
  ui::Node body;
  if (view.loading) {
    body =
        ui::div()
            .attr("data-state", "loading")
            .cls("flex flex-col items-center justify-center gap-3 py-8")
            .add(ui::div().cls("w-8 h-8 rounded-full border-4 border-blue-500 border-t-transparent "
                               "animate-spin"),
                 ui::p().cls("text-gray-400").text(texts::LOADING));
  } else if (view.error) {
    body = centred("text-red-400", *view.error).attr("data-state", "error");
  } else if (!view.contract) {
    body = centred("text-gray-400", texts::NO_CONTRACT).attr("data-state", "empty");
  } else if (view.contract->bindings.empty()) {
    body = centred("text-gray-400", texts::NO_BINDINGS).attr("data-state", "none");
  } else {
    // front() needs at least one element, which the branch above ensures. With three bindings the
    // card shows the first, in the order the service sent them.
    const api::CustomerBindingInfo& first = view.contract->bindings.front();
    body =
        ui::div()
            .attr("data-state", "bound")
            .cls("space-y-4")
            .add(InfoRow(texts::CUSTOMER_COMPANY_ICON, texts::COMPANY_LABEL, first.company_name)
                     .render(),
                 InfoRow(texts::ADDRESS_ICON, texts::ADDRESS_LABEL, address_text(first)).render(),
                 InfoRow(texts::ENGINEER_ICON, texts::ENGINEER_LABEL, engineer_text(first))
                     .render());
  }
  return card(CUSTOMER_CARD_ID, texts::CUSTOMER_CARD_ICON, texts::CUSTOMER_CARD_TITLE, "0.1s",
              std::move(body));
}

// The rows and the QR panel are stacked on narrow screens and stand side by side from the lg
// breakpoint up, where the panel keeps a fixed width and the rows take the rest.
ui::Node contact_card() {
  auto rows = ui::div().cls("flex-1 space-y-4");
  for (const ContactRow& row : contact_rows())
    rows.add(InfoRow(row.icon, row.label, row.value).render());
  auto qr = ui::div()
                .cls(
                    "lg:w-80 shrink-0 rounded-xl bg-gray-900/50 p-6 flex flex-col items-center "
                    "justify-center text-center gap-2")
                .add(ui::span().cls("text-3xl").text(texts::QR_PANEL_ICON),
                     ui::h3().cls("font-bold text-white").text(texts::LINE_LABEL),
                     ui::p().cls("text-sm text-gray-400").text(texts::QR_PANEL_LINE),
                     ui::div()
                         .cls("mt-2 rounded-xl bg-white p-3 shadow-md border border-gray-600")
                         .add(ui::img()
                                  .id(QR_IMAGE_ID)
                                  .cls("w-48 h-48 rounded-lg")
                                  .attr("src", ui::asset_url(util::settings::provider_qr_image()))
                                  .attr("alt", texts::QR_ALT)));
  return card(CONTACT_CARD_ID, texts::CONTACT_CARD_ICON, texts::CONTACT_CARD_TITLE, "0.2s",
              ui::div().cls("flex flex-col lg:flex-row gap-6").add(std::move(rows), std::move(qr)));
}

// Business hours and support hours show the same text constant, so changing it changes both
// entries.
ui::Node hours_card() {
  return card(
      HOURS_CARD_ID, texts::HOURS_CARD_ICON, texts::HOURS_CARD_TITLE, "0.3s",
      ui::div()
          .cls("grid grid-cols-1 lg:grid-cols-3 gap-4")
          .add(InfoRow(texts::BUSINESS_HOURS_ICON, texts::BUSINESS_HOURS_LABEL,
                       texts::WEEKDAYS_HOURS)
                   .render(),
               InfoRow(texts::SUPPORT_HOURS_ICON, texts::SUPPORT_HOURS_LABEL, texts::WEEKDAYS_HOURS)
                   .render(),
               InfoRow(texts::DAYS_OFF_ICON, texts::DAYS_OFF_LABEL, texts::DAYS_OFF).render()));
}

ui::Node device_info_content(const ContractView& view) {
  return ui::div()
      .attr("data-page", "device-info")
      .cls("p-8 space-y-6")
      .add(ui::div().add(page_heading()
                             .cls("text-3xl font-bold text-white mb-2")
                             .text(route_info(Route::DeviceInfo).title),
                         ui::p().cls("text-gray-400").text(texts::SUBTITLE)),
           customer_card(view), contact_card(), hours_card());
}

}  // namespace views::device_info
