/*
 * Keeps the notification list current from two sources, the user's actions and the push events,
 * and draws it through notifications_content(). Requests run as tasks whose callbacks write the
 * states. List requests take a number from newest_load_, and a callback stores its answer only if
 * its number is still the newest. The event side is a chain: subscribe() obtains a receiver, and
 * receive() waits for one event, acts on it and calls itself for the next.
 */
#include "views/notifications.hpp"

#include <chrono>
#include <utility>
#include <variant>

#include "util/log.hpp"
#include "views/notifications_parts.hpp"
#include "views/notifications_texts.hpp"

namespace views::notifications {

namespace {

using namespace std::chrono_literals;
constexpr auto SUBSCRIBE_RETRY = 100ms;
// Counts the waits, not the looks: the channel is looked for at once and after each of ten waits,
// so eleven times within about one second.
constexpr int SUBSCRIBE_RETRIES = 10;
constexpr auto RESUBSCRIBE_AFTER = 500ms;

}  // namespace

Notifications::Notifications(services::Services& services)
    : SignedInPage(Route::Notifications, services) {}

void Notifications::start() {
  load();
  subscribe();
}

// The props point at the list and error held by the states instead of copying them, so they are
// meant for this one call.
ui::Node Notifications::content() {
  ContentProps p;
  p.items = &notifications_.get();
  p.loading = loading_.get();
  p.error = &error_.get();
  p.show_all = show_all_.get();
  p.on_filter = [this] { toggle_filter(); };
  p.on_mark_all = [this] { mark_all(); };
  p.on_mark_read = [this](const std::string& id) { mark_read(id); };
  p.on_delete = [this](const std::string& id) { remove(id); };
  return notifications_content(p);
}

void Notifications::load() {
  // Example: a filter load takes number 5 and a push reload then takes 6. Answer 5 no longer
  // matches newest_load_ and is dropped, but it still equals newest_filter_load_, so it ends the
  // loading display, which the push reload never touches.
  const uint64_t ticket = ++newest_load_;
  newest_filter_load_ = ticket;
  loading_.set(true);
  error_.set(std::nullopt);
  auto request = [this, include_read = show_all_.get()] {
    return client().get_notifications(include_read);
  };
  run(std::move(request),
      [this, ticket](ui::Outcome<api::ApiResult<std::vector<api::NotificationItem>>> out) {
        // A newer request has been started meanwhile: its answer counts, this one is dropped.
        const bool newest = ticket == newest_load_;
        // Logged even for an outdated request, whose failure doesn't reach the page.
        if (!out) util::log::warn("notification list: " + out.error());
        if (newest) {
          if (out && *out) {
            notifications_.set(std::move(**out));
          } else {
            std::string why = out ? out->error().to_string() : out.error();
            error_.set(texts::LOAD_FAILED_PREFIX + why);
          }
        }
        if (ticket == newest_filter_load_) loading_.set(false);
      });
}

void Notifications::toggle_filter() {
  show_all_.set(!show_all_.get());
  load();
}

// The entry changes only after the service has confirmed. The id is captured by value because the
// reference may be gone when the answer arrives.
void Notifications::mark_read(const std::string& id) {
  auto request = [this, id] { return client().mark_notification_as_read(id); };
  run(std::move(request), [this, id](ui::Outcome<api::ApiResult<void>> out) {
    if (out && *out) {
      // The namespace is needed: inside the class the plain name finds the member function, which
      // hides the free one that edits the list.
      notifications_.update([&](Items& items) { notifications::mark_read(items, id); });
    } else {
      util::log::debug("mark notification as read failed: " +
                       (out ? out->error().to_string() : out.error()));
    }
  });
}

void Notifications::remove(const std::string& id) {
  auto request = [this, id] { return client().delete_notification(id); };
  run(std::move(request), [this, id](ui::Outcome<api::ApiResult<void>> out) {
    if (out && *out) {
      notifications_.update([&](Items& items) { notifications::remove(items, id); });
    } else {
      util::log::debug("delete notification failed: " +
                       (out ? out->error().to_string() : out.error()));
    }
  });
}

// Marks whatever entries the list holds when the answer arrives, including those loaded since the
// click.
void Notifications::mark_all() {
  auto request = [this] { return client().mark_all_notifications_as_read(); };
  run(std::move(request), [this](ui::Outcome<api::ApiResult<void>> out) {
    if (out && *out) {
      notifications_.update([](Items& items) { mark_all_read(items); });
    } else {
      util::log::debug("mark all notifications as read failed: " +
                       (out ? out->error().to_string() : out.error()));
    }
  });
}

// The coroutine uses copies of the services it needs and not the page itself; the page comes in
// only in the callback, which starts the chain if a receiver was found.
void Notifications::subscribe() {
  // The channel normally exists (the root creates it); when it does not yet, look again every
  // 100 ms, ten more times, then give up: the page just never reloads on push.
  auto attempt = [events = services().events,
                  sleep = services().sleep]() -> runtime::Task<std::shared_ptr<Receiver>> {
    for (int tries = 0;; ++tries) {
      if (auto* channel = events->get()) co_return std::make_shared<Receiver>(channel->subscribe());
      if (tries == SUBSCRIBE_RETRIES) co_return nullptr;
      co_await sleep(SUBSCRIBE_RETRY);
    }
  };
  run(std::move(attempt), [this](ui::Outcome<std::shared_ptr<Receiver>> receiver) {
    if (receiver && *receiver) {
      receive(std::move(*receiver));
    } else {
      util::log::debug("notifications page: no event channel, push reloads are off");
    }
  });
}

// Every call handles a single event. A forced sign-out returns without another call and so ends
// the chain.
void Notifications::receive(std::shared_ptr<Receiver> receiver) {
  using Received = tl::expected<push::NotificationEvent, runtime::RecvError>;
  auto next = [receiver]() -> runtime::Task<Received> { co_return co_await receiver->receive(); };
  run(std::move(next), [this, receiver](ui::Outcome<Received> event) {
    if (event && *event) {
      if (std::holds_alternative<push::ForcedLogout>(**event)) {
        go_to_sign_in();
        return;
      }
      reload_after_push();
      // Called without waiting for the reload, so pushes that arrive during it are seen and can be
      // merged.
      receive(receiver);
      return;
    }
    // Lagged or closed: wait, subscribe anew (keeping the old receiver when the channel is
    // gone) and go on.
    auto renew = [receiver, events = services().events,
                  sleep = services().sleep]() -> runtime::Task<std::shared_ptr<Receiver>> {
      co_await sleep(RESUBSCRIBE_AFTER);
      if (auto* channel = events->get()) co_return std::make_shared<Receiver>(channel->subscribe());
      // With the channel gone, the old receiver goes back into receive(); if that fails again, the
      // next try follows after another wait.
      co_return receiver;
    };
    run(std::move(renew), [this](ui::Outcome<std::shared_ptr<Receiver>> renewed) {
      if (renewed && *renewed) receive(std::move(*renewed));
    });
  });
}

// Example: three pushes arrive close together. The first starts a request, the second and third
// only set the pending flag, and the end of the first request starts one more, so three pushes
// cost two requests.
void Notifications::reload_after_push() {
  // One in flight; the pushes that arrive meanwhile make one more reload after it.
  if (push_reload_running_) {
    push_reload_pending_ = true;
    return;
  }
  push_reload_running_ = true;
  push_reload_pending_ = false;
  // Read entries included whatever the filter shows; loading and error stay as they are.
  const uint64_t ticket = ++newest_load_;
  auto request = [this] { return client().get_notifications(true); };
  run(std::move(request),
      [this, ticket](ui::Outcome<api::ApiResult<std::vector<api::NotificationItem>>> out) {
        // Must be cleared before the pending check below, or the follow-up call would find a
        // reload running and merely set the flag again.
        push_reload_running_ = false;
        if (ticket == newest_load_) {
          if (out && *out) {
            notifications_.set(std::move(**out));
          } else {
            util::log::debug("notification reload after push failed: " +
                             (out ? out->error().to_string() : out.error()));
          }
        }
        // Runs even when this answer failed or was outdated, so a push that came in meanwhile
        // still gets its reload.
        if (push_reload_pending_) reload_after_push();
      });
}

}  // namespace views::notifications
