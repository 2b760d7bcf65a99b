#include "views/update_parts.hpp"

#include "components/card.hpp"
#include "components/icon.hpp"
#include "ui/document.hpp"
#include "updater/download.hpp"
#include "util/text.hpp"
#include "views/route.hpp"
#include "views/sidebar.hpp"
#include "views/update_texts.hpp"

namespace views::update {
namespace {

using updater::UpdateState;

// Stroke icons (24 x 24).
constexpr const char* ARROWS_PATH =
    "M4 4v5h.582m15.356 2A8.001 8.001 0 004.582 9m0 0H9m11 11v-5h-.581m0 0a8.003 8.003 0 "
    "01-15.357-2m15.357 2H15";
constexpr const char* DOWNLOAD_PATH = "M4 16v2a2 2 0 002 2h12a2 2 0 002-2v-2M7 10l5 5 5-5M12 15V3";
constexpr const char* CHECK_PATH = "M5 13l4 4L19 7";

// The callers' classes give the size and a border whose top edge is transparent. Without that gap
// the ring would look the same at each angle and the turning would not be seen.
ui::Node spinner(const char* classes) {
  return ui::span().attr("data-spinner", "").cls("rounded-full animate-spin").cls(classes);
}

ui::Node card(const char* delay, ui::Node body) {
  return components::card(ui::section(), "p-6 animate-slide-up")
      .style(std::string("animation-delay: ") + delay)
      .add(std::move(body));
}

// The spinner is drawn from classes alone, so row.emoji is read only in the default branch. The
// paragraph beside the badge is the same for both.
ui::Node status_row_node(const UpdateState& state) {
  StatusRow row = status_row(state);
  ui::Node badge;
  switch (row.icon) {
    case StatusIcon::Spinner:
      badge = ui::div()
                  .cls("w-10 h-10 flex items-center justify-center")
                  .add(spinner("w-8 h-8 border-4 border-blue-500 border-t-transparent"));
      break;
    default: {
      // Blue is the fallback of this chain, and the switch has a default, so an enumerator added
      // to StatusIcon would compile without a warning here and come out blue.
      const char* tone = row.icon == StatusIcon::Grey    ? "bg-gray-700"
                         : row.icon == StatusIcon::Green ? "bg-green-900/60"
                         : row.icon == StatusIcon::Red   ? "bg-red-900/60"
                                                         : "bg-blue-900/60";
      badge = ui::div()
                  .cls("w-10 h-10 rounded-full flex items-center justify-center text-lg")
                  .cls(tone)
                  .text(row.emoji);
    }
  }
  return ui::div()
      .id(STATUS_ID)
      .cls("flex items-center gap-3")
      .add(std::move(badge), ui::p().cls("text-lg font-medium text-gray-100").text(row.text));
}

ui::Node offer_card(const updater::VersionInfo& info, const std::string& platform) {
  auto left = ui::div().add(ui::p()
                                .cls("font-semibold text-blue-200")
                                .text(std::string(texts::OFFER_PREFIX) + info.latest_version));
  // The size depends on the platform's package. When package_size has no answer the line is left
  // out instead of showing a zero, and the card holds just the version.
  if (auto size = updater::package_size(info, platform))
    left.add(ui::p()
                 .attr("data-file-size", "")
                 .cls("mt-1 flex items-center gap-1 text-sm text-blue-300")
                 .add(components::icon(DOWNLOAD_PATH, "w-4 h-4"),
                      ui::span().text(std::string(texts::FILE_SIZE_PREFIX) +
                                      updater::format_file_size(*size))));
  auto box = ui::div()
                 .id(OFFER_ID)
                 .cls(
                     "flex items-center justify-between rounded-lg bg-blue-900/30 border "
                     "border-blue-800 p-4")
                 .add(std::move(left));
  // As the second child of a justify-between row, the pill lands at the right edge, opposite the
  // version and size.
  if (info.is_mandatory)
    box.add(ui::span()
                .attr("data-mandatory", "")
                .cls("px-3 py-1 rounded-full bg-red-600 text-white text-xs font-bold")
                .text(texts::MANDATORY_PILL));
  return box;
}

// The numbers come from the Progress argument, not from the Downloading state, which download()
// fills once at the start. Until the first message arrives the page passes a default Progress, so
// the box opens at 0.0% with a bar of width 0%, and both sizes are those of zero bytes. The width
// transition smooths the jumps between messages.
ui::Node progress_box(const Progress& progress) {
  return ui::div()
      .id(PROGRESS_ID)
      .cls("rounded-lg bg-gray-900/60 border border-gray-700 p-4 space-y-3")
      .add(ui::div()
               .cls("flex items-center justify-between text-sm")
               .add(ui::span()
                        .cls("flex items-center gap-2 text-gray-300")
                        .add(ui::span().cls("w-2 h-2 rounded-full bg-blue-500 animate-pulse"),
                             ui::span().text(texts::PROGRESS_LABEL)),
                    ui::span()
                        .id(PROGRESS_TEXT_ID)
                        .cls("font-mono text-gray-200")
                        .text(progress_text(progress))),
           ui::div()
               .cls("w-full h-3 rounded-full bg-gray-700 overflow-hidden")
               .add(ui::div()
                        .id(PROGRESS_BAR_ID)
                        .cls("h-full rounded-full bg-gradient-to-r from-blue-500 to-indigo-500 "
                             "transition-[width] duration-300 animate-pulse")
                        .style(progress_width(progress.percent))));
}

ui::Node button_node(const ButtonSpec& button, const std::function<void(Action)>& on_action) {
  auto b = ui::button()
               .id(button.id)
               .attr("type", "button")
               .flag("disabled", button.busy)
               .cls(
                   "inline-flex items-center gap-2 px-5 py-2.5 rounded-lg font-medium shadow-sm "
                   "transition-colors disabled:opacity-70 disabled:cursor-wait");
  std::string_view colour = button.colour;
  if (colour == "blue") b.cls("bg-blue-600 hover:bg-blue-700 text-white");
  // Dark enough a green for white text to read (4.5:1).
  if (colour == "green") b.cls("bg-green-700 hover:bg-green-800 text-white");
  if (colour == "white") b.cls("bg-white hover:bg-gray-100 text-gray-800 border border-gray-300");
  if (button.busy) {
    b.add(spinner("w-4 h-4 border-2 border-white border-t-transparent"));
  } else if (button.action == Action::Check && colour == "blue") {
    b.add(components::icon(ARROWS_PATH, "w-5 h-5"));
  } else if (button.action == Action::Download) {
    b.add(components::icon(DOWNLOAD_PATH, "w-5 h-5"));
  } else if (button.action == Action::Install) {
    b.cls("relative animate-pulse-halo").add(components::icon(CHECK_PATH, "w-5 h-5"));
  }
  b.add(ui::span().text(button.text));
  if (!button.busy && button.action != Action::None)
    b.on("click", [on_action, action = button.action] { on_action(action); });
  return b;
}

// The id sits on the value's paragraph and not on the box, so looking it up gives the value
// without the label.
ui::Node tile(const char* label, std::string value, const char* id) {
  return ui::div()
      .cls("rounded-lg bg-gray-900/50 border border-gray-700 p-4")
      .add(ui::p().cls("text-xs uppercase tracking-wide text-gray-400 mb-1").text(label),
           ui::p().id(id).cls("text-lg font-semibold text-white").text(std::move(value)));
}

}  // namespace

// Each alternative of the state maps to one row. The texts are pointers to constants with static
// lifetime, so the returned row stays valid after the state changes.
StatusRow status_row(const UpdateState& state) {
  return std::visit(
      [](const auto& s) -> StatusRow {
        using S = std::decay_t<decltype(s)>;
        // S is the bare alternative type; without the decay it would still be a const type and
        // none of these comparisons would match. The last else takes Error, and would also take an
        // alternative added later, so a new state needs its branch before it.
        if constexpr (std::is_same_v<S, UpdateState::Idle>)
          return {StatusIcon::Grey, texts::IDLE_ICON, texts::IDLE};
        else if constexpr (std::is_same_v<S, UpdateState::Checking>)
          return {StatusIcon::Spinner, "", texts::CHECKING_STATUS};
        else if constexpr (std::is_same_v<S, UpdateState::UpToDate>)
          return {StatusIcon::Green, texts::UP_TO_DATE_ICON, texts::UP_TO_DATE};
        else if constexpr (std::is_same_v<S, UpdateState::UpdateAvailable>)
          return {StatusIcon::Blue, texts::NEW_ICON, texts::AVAILABLE};
        else if constexpr (std::is_same_v<S, UpdateState::Downloading>)
          return {StatusIcon::Spinner, "", texts::DOWNLOADING_STATUS};
        else if constexpr (std::is_same_v<S, UpdateState::Downloaded>)
          return {StatusIcon::Blue, texts::NEW_ICON, texts::DOWNLOADED_STATUS};
        else if constexpr (std::is_same_v<S, UpdateState::Installing>)
          return {StatusIcon::Spinner, "", texts::INSTALLING_STATUS};
        else
          return {StatusIcon::Red, texts::ERROR_ICON, texts::ERROR_STATUS};
      },
      state.value);
}

// Decides which steps the user can take from each state. The three working states give a single
// busy button with Action::None, so a second check, download or installation cannot be started
// from the row while one runs.
std::vector<ButtonSpec> buttons_for(const UpdateState& state) {
  return std::visit(
      [](const auto& s) -> std::vector<ButtonSpec> {
        using S = std::decay_t<decltype(s)>;
        // A button keeps its id when its work starts: the download button is green and clickable
        // in UpdateAvailable, then blue and busy in Downloading. After an error only the check is
        // offered, so a failed download or installation is retried by checking again.
        if constexpr (std::is_same_v<S, UpdateState::Checking>)
          return {{CHECK_BUTTON_ID, texts::CHECKING, "blue", true, Action::None}};
        else if constexpr (std::is_same_v<S, UpdateState::UpdateAvailable>)
          return {{CHECK_BUTTON_ID, texts::CHECK_AGAIN, "white", false, Action::Check},
                  {DOWNLOAD_BUTTON_ID, texts::DOWNLOAD, "green", false, Action::Download}};
        else if constexpr (std::is_same_v<S, UpdateState::Downloading>)
          return {{DOWNLOAD_BUTTON_ID, texts::DOWNLOADING, "blue", true, Action::None}};
        else if constexpr (std::is_same_v<S, UpdateState::Downloaded>)
          return {{INSTALL_BUTTON_ID, texts::INSTALL, "green", false, Action::Install}};
        else if constexpr (std::is_same_v<S, UpdateState::Installing>)
          return {{INSTALL_BUTTON_ID, texts::INSTALLING, "green", true, Action::None}};
        else  // Idle, UpToDate, Error
          return {{CHECK_BUTTON_ID, texts::CHECK, "blue", false, Action::Check}};
      },
      state.value);
}

// Both locale-free (the window toolkit sets the process locale: "45,5%" would follow) and never
// in exponent form.
std::string progress_text(const Progress& p) {
  // The percentage is printed as it was reported, not computed from the two sizes, so a total of 0
  // causes no division here.
  return updater::format_file_size(p.downloaded) + " / " + updater::format_file_size(p.total) +
         " (" + util::text::fixed(p.percent, 1) + "%)";
}

// Formats with two decimals, then trims. 45.5 gives "45.50" and then "45.5"; 100 gives "100.00",
// "100." and then "100"; 0 gives "0.00", "0." and then "0".
std::string progress_width(float percent) {
  // The decimals are needed for the trimming as well: the point stops the loop below before it
  // reaches the whole part. Formatted without decimals, 100 would be cut down to "1".
  std::string number = util::text::fixed(percent, 2);
  while (number.back() == '0') number.pop_back();
  // The point is last only when both decimals were zeros, as in "100.".
  if (number.back() == '.') number.pop_back();
  return "width: " + number + "%";
}

ui::Node update_content(const UpdateView& v) {
  const UpdateState& state = v.state;
  auto title_line =
      ui::div()
          .cls("flex flex-wrap items-center gap-2")
          .add(ui::h2().cls("text-xl font-bold text-white").text(texts::PRODUCT_TITLE),
               ui::span()
                   .cls("px-2.5 py-0.5 rounded-full bg-gray-700 text-gray-300 text-xs font-medium")
                   .text(std::string(texts::CURRENT_VERSION_PREFIX) + updater::CURRENT_VERSION));
  if (state.is<UpdateState::UpToDate>())
    title_line.add(ui::span()
                       .id(UP_TO_DATE_CHIP_ID)
                       .cls("px-2.5 py-0.5 rounded-full bg-green-900/60 text-green-300 text-xs "
                            "font-medium")
                       .text(texts::UP_TO_DATE_CHIP));

  auto main = ui::div()
                  .cls("space-y-5")
                  .add(ui::div()
                           .cls("flex items-center gap-4")
                           .add(ui::img()
                                    .cls("w-16 h-16 rounded-xl")
                                    .attr("src", ui::asset_url(LOGO_ASSET))
                                    .attr("alt", texts::LOGO_ALT),
                                std::move(title_line)),
                       ui::hr().cls("border-gray-700"));
  if (!v.message.empty())
    main.add(ui::div()
                 .id(MESSAGE_ID)
                 .cls("flex items-start gap-2 rounded-lg bg-red-900/40 border border-red-700 p-4 "
                      "text-red-300")
                 .add(ui::span().text(texts::WARNING), ui::span().text(v.message)));
  main.add(status_row_node(state));
  if (const auto* available = state.get_if<UpdateState::UpdateAvailable>())
    main.add(offer_card(available->info, v.platform));
  if (state.is<UpdateState::Downloading>()) main.add(progress_box(v.progress));
  if (const auto* done = state.get_if<UpdateState::Downloaded>())
    main.add(ui::div()
                 .id(DOWNLOADED_ID)
                 .cls("flex items-start gap-2 rounded-lg bg-green-900/30 border border-green-700 "
                      "p-4 text-green-300")
                 .add(ui::span().text(texts::DOWNLOADED_ICON),
                      ui::span().text(std::string(texts::VERSION_PREFIX) + done->version +
                                      texts::DOWNLOADED_SUFFIX)));
  auto row = ui::div().cls("flex flex-wrap gap-3");
  for (const ButtonSpec& button : buttons_for(state)) row.add(button_node(button, v.on_action));
  main.add(std::move(row));

  auto column =
      ui::div()
          .attr("data-page", "update")
          .cls("max-w-[56rem] mx-auto p-8 space-y-6 animate-fade-in")
          .add(ui::div().add(page_heading()
                                 .cls("flex items-center gap-3 text-3xl font-bold text-white mb-2")
                                 .add(components::icon(ARROWS_PATH, "w-8 h-8 text-blue-400"),
                                      ui::span().text(route_info(Route::Update).title)),
                             ui::p().cls("text-gray-400").text(texts::SUBTITLE)),
               card("100ms", std::move(main)));
  if (v.offer && !v.offer->release_notes.empty())
    column.add(
        card("200ms", ui::div().id(NOTES_ID).add(
                          ui::h3()
                              .cls("flex items-center gap-2 font-bold text-white mb-3")
                              .add(ui::span().text(texts::NOTES_ICON),
                                   ui::span().text(std::string(texts::VERSION_PREFIX) +
                                                   v.offer->latest_version + texts::NOTES_SUFFIX)),
                          ui::pre()
                              .cls("whitespace-pre-wrap break-words font-sans text-sm "
                                   "text-gray-300 bg-gray-900/50 rounded-lg p-4")
                              .text(v.offer->release_notes))));
  column.add(
      card("300ms",
           ui::div().add(
               ui::h3()
                   .cls("flex items-center gap-2 font-bold text-white mb-4")
                   .add(ui::span().text(texts::ABOUT_ICON), ui::span().text(texts::ABOUT_TITLE)),
               ui::div()
                   .cls("grid grid-cols-2 gap-4")
                   .add(tile(texts::VERSION_TILE, updater::CURRENT_VERSION, "update-version-tile"),
                        tile(texts::PLATFORM_TILE, v.platform, "update-platform-tile")))));
  return column;
}

}  // namespace views::update
