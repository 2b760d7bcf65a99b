#pragma once
// The notification centre: the service's notifications for the signed-in customer, all or unread
// only, with mark-as-read, delete and mark-all actions, reloaded when a push notification
// arrives.
//
// Loads: every change of the filter sends exactly one list request; a push notification reloads
// the list with read entries included. Push reloads coalesce: one in flight and at most one
// pending behind it, however many pushes arrive (a burst of pushes never becomes a burst of
// requests). Loads may overlap; the most recently started one wins and an older answer is
// dropped. Row actions change only the entries they name in whatever the list
// holds when they finish; their failures (and those of push reloads) are silent.
//
// The page follows the notification events itself: a forced sign-out sends the user to sign in;
// a broken subscription is renewed after 500 ms.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "push/notification_state.hpp"
#include "views/notifications_rules.hpp"
#include "views/signed_in_page.hpp"

namespace views::notifications {

class Notifications : public SignedInPage {
 public:
  explicit Notifications(services::Services& services);

 private:
  using Receiver = push::EventChannel::Receiver;

  ui::Node content() override;
  void start() override;
  bool follows_forced_logout() const override { return false; }

  void load();
  void toggle_filter();
  void mark_read(const std::string& id);
  void remove(const std::string& id);
  void mark_all();
  // The event follower: subscribe (with retries), then one receive after another.
  void subscribe();
  void receive(std::shared_ptr<Receiver> receiver);
  void reload_after_push();

  ui::State<Items> notifications_{*this, {}};
  ui::State<bool> loading_{*this, true};
  ui::State<std::optional<std::string>> error_{*this, std::nullopt};
  ui::State<bool> show_all_{*this, true};
  // The newest list request started (filter load or push reload), and the newest filter load.
  uint64_t newest_load_ = 0;
  uint64_t newest_filter_load_ = 0;
  // A push reload in flight, and whether another push arrived meanwhile.
  bool push_reload_running_ = false;
  bool push_reload_pending_ = false;
};

}  // namespace views::notifications
