#include "views/notifications_parts.hpp"

#include "components/icon.hpp"
#include "views/notifications_texts.hpp"
#include "views/route.hpp"
#include "views/sidebar.hpp"

namespace views::notifications {
namespace {

constexpr const char* CLOCK = "M12 8v4l3 2M21 12a9 9 0 1 1-18 0 9 9 0 0 1 18 0z";
constexpr const char* CHECK = "M5 13l4 4L19 7";
constexpr const char* TRASH =
    "M19 7l-.87 12.14A2 2 0 0 1 16.14 21H7.86a2 2 0 0 1-1.99-1.86L5 7m5 4v6m4-6v6M4 7h16M9 "
    "7V4a1 1 0 0 1 1-1h4a1 1 0 0 1 1 1v3";

ui::Node header(const ContentProps& p) {
  auto text_button = [](const char* id, const char* label, const std::function<void()>& on) {
    return ui::button()
        .id(id)
        .attr("type", "button")
        .cls(
            "px-3 py-1.5 text-sm text-blue-400 hover:text-blue-300 hover:bg-gray-800 rounded-md "
            "transition-colors focus:outline-none focus-visible:ring-2 focus-visible:ring-blue-500")
        .text(label)
        .on("click", [on] { on(); });
  };
  return ui::div()
      .cls("flex items-start justify-between mb-6")
      .add(
          ui::div().add(page_heading()
                            .cls("text-2xl font-bold text-white")
                            .text(route_info(Route::Notifications).title),
                        ui::p().cls("text-gray-400 mt-1").text(texts::SUBTITLE)),
          ui::div()
              .cls("flex items-center gap-2")
              .add(text_button(FILTER_BUTTON_ID,
                               p.show_all ? texts::SHOW_UNREAD_ONLY : texts::SHOW_ALL, p.on_filter),
                   text_button(MARK_ALL_BUTTON_ID, texts::MARK_ALL_READ, p.on_mark_all)));
}

ui::Node card_body(const ContentProps& p) {
  if (p.loading) {
    return ui::div()
        .id(LOADING_ID)
        .cls("flex flex-col items-center justify-center py-16 text-gray-400")
        .add(
            ui::div().cls(
                "animate-spin rounded-full h-10 w-10 border-4 border-blue-500 border-t-transparent "
                "mb-4"),
            ui::p().text(texts::LOADING));
  }
  if (p.items->empty()) {
    return ui::div()
        .id(EMPTY_ID)
        .cls("flex flex-col items-center justify-center py-16 text-center")
        .add(ui::div().cls("text-5xl mb-4").text(texts::EMPTY_ICON),
             ui::p().cls("text-lg font-medium text-gray-200").text(texts::EMPTY_TITLE),
             ui::p().cls("text-sm text-gray-500 mt-2").text(texts::EMPTY_TEXT));
  }
  ui::Node list = ui::div().id(LIST_ID).attr("role", "list").cls("divide-y divide-gray-700");
  for (std::size_t i = 0; i < p.items->size(); ++i) list.add(notification_row((*p.items)[i], i, p));
  return list;
}

}  // namespace

namespace {

std::string row_key(const Items& items, std::size_t index) {
  // Rows are matched across renders by key, so keys must be unique; the service's ids normally
  // are, and a repeated one gets its occurrence number.
  const std::string& id = items[index].notification_id;
  std::size_t earlier = 0;
  for (std::size_t i = 0; i < index; ++i) earlier += items[i].notification_id == id ? 1 : 0;
  return earlier == 0 ? id : id + "#" + std::to_string(earlier);
}

}  // namespace

ui::Node notification_row(const api::NotificationItem& item, std::size_t index,
                          const ContentProps& p) {
  const bool unread = !item.is_read;
  const std::string id = item.notification_id;
  const bool listed = p.items && index < p.items->size() &&
                      (*p.items)[index].notification_id == item.notification_id;
  const std::string key = listed ? row_key(*p.items, index) : id;
  auto action = [](const char* tip, const char* d, const char* tone) {
    return ui::button()
        .attr("type", "button")
        .attr("aria-label", tip)
        .title(tip)
        .cls(
            "p-2 rounded-md text-gray-400 hover:bg-gray-700 transition-colors focus:outline-none "
            "focus-visible:ring-2 focus-visible:ring-blue-500")
        .cls(tone)
        .add(components::icon(d, "w-4 h-4"));
  };
  ui::Node actions = ui::div().cls(
      "flex items-center gap-1 opacity-0 group-hover:opacity-100 group-focus-within:opacity-100 "
      "transition-opacity");
  if (unread) {
    // Keyed, so that the button the action removes is not reused for its neighbour: focus
    // then moves to the row instead of landing on the delete button.
    actions.add(action(texts::MARK_READ, CHECK, "hover:text-green-400")
                    .key("read:" + key)
                    .attr("data-action", "mark-read")
                    .on("click", [on = p.on_mark_read, id] { on(id); }));
  }
  actions.add(action(texts::DELETE, TRASH, "hover:text-red-400")
                  .key("delete:" + key)
                  .attr("data-action", "delete")
                  .on("click", [on = p.on_delete, id] { on(id); }));

  // A long title wraps: nothing of it is cut.
  ui::Node title_line = ui::div()
                            .cls("flex items-start gap-2")
                            .add(ui::h3()
                                     .attr("data-title", "")
                                     .cls("min-w-0 font-bold text-white break-words")
                                     .text(item.title));
  if (unread) {
    title_line.add(ui::span()
                       .attr("data-badge", "new")
                       .cls("shrink-0 mt-0.5 px-2 py-0.5 text-xs font-medium rounded-full "
                            "relative bg-blue-600 text-white animate-pulse-halo")
                       .text(texts::NEW_BADGE));
  }
  return ui::div()
      .key(key)
      .attr("data-notification-id", id)
      .attr("role", "listitem")
      .attr("data-index", std::to_string(index))
      .attr("data-read", item.is_read ? "true" : "false")
      .attr("tabindex", "0")
      .cls(
          "group flex items-start gap-4 p-4 animate-slide-up transition-colors "
          "focus:outline-none focus-visible:ring-2 focus-visible:ring-inset "
          "focus-visible:ring-blue-500")
      .cls(unread ? "bg-blue-900/20 hover:bg-blue-900/30" : "hover:bg-gray-700/40")
      .style(row_delay_style(index))
      .add(ui::div()
               .cls("flex-shrink-0 w-10 h-10 rounded-lg bg-gray-700 flex items-center "
                    "justify-center text-xl")
               .attr("data-icon", "")
               .text(icon_for(item.notification_type)),
           ui::div()
               .cls("flex-1 min-w-0")
               .add(title_line,
                    ui::p()
                        .cls("text-sm text-gray-300 mt-1 whitespace-pre-line break-words")
                        .text(item.content),
                    ui::div()
                        .cls("flex items-center gap-1 text-xs text-gray-400 mt-2")
                        .add(components::icon(CLOCK, "w-3.5 h-3.5"),
                             ui::span().attr("data-time", "").text(short_time(item.created_at)))),
           std::move(actions));
}

ui::Node notifications_content(const ContentProps& p) {
  const std::size_t unread = unread_count(*p.items);
  return ui::div()
      .id(route_info(Route::Notifications).id)
      .cls("p-8 max-w-5xl")
      .add(header(p),
           ui::when(unread > 0,
                    ui::div()
                        .id(UNREAD_BOX_ID)
                        .cls("mb-4 px-4 py-3 rounded-lg bg-blue-900/30 border border-blue-700 "
                             "text-blue-200 text-sm")
                        .text(unread_text(unread))),
           ui::when(p.error->has_value(),
                    ui::div()
                        .id(ERROR_BOX_ID)
                        .attr("role", "alert")
                        .cls("mb-4 px-4 py-3 rounded-lg bg-red-900/30 border border-red-700 "
                             "text-red-300 text-sm")
                        .text(p.error->value_or(""))),
           ui::div()
               .cls("bg-gray-800 rounded-xl border border-gray-700 overflow-hidden")
               .add(card_body(p)));
}

}  // namespace views::notifications
