#include "views/signed_in_page.hpp"

#include <memory>
#include <variant>

#include "components/layout.hpp"
#include "ui/router.hpp"
#include "util/log.hpp"
#include "views/route.hpp"
#include "views/sidebar.hpp"
#include "views/texts.hpp"

namespace views {

SignedInPage::SignedInPage(Route route, services::Services& services)
    : route_(route), services_(services) {}

ui::Node SignedInPage::render() {
  auto& session = services_.session();
  // A sign-out ends the stored session first and the page leaves when it is done: until then the
  // frame stays, showing that it is under way.
  if (!session.has_valid_session() && !signing_out_.get()) {
    if (!redirected_) {
      redirected_ = true;
      go_to_sign_in();
    }
    return ui::div()
        .cls(components::CONTENT_HEIGHT)
        .cls("flex items-center justify-center bg-gray-900")
        .add(ui::p().cls("text-gray-400").text(texts::REDIRECTING));
  }
  SidebarProps props;
  props.user_name = session.get_user_name().value_or(std::string(texts::DEFAULT_USER_NAME));
  props.is_logging_out = signing_out_.get();
  props.on_logout = [this](const ui::PageEvent&) { sign_out(sign_out_disconnects_push()); };
  props.current = route_;
  props.has_update = has_update_.get();
  props.is_mandatory_update = is_mandatory_update_.get();
  props.locked = sidebar_locked_.get();
  return page_frame(Sidebar(*this, std::move(props)), content());
}

void SignedInPage::mounted() {
  if (redirected_ || started_ || !services_.session().has_valid_session()) return;
  started_ = true;
  if (follows_forced_logout()) watch_forced_logout();
  start();
}

void SignedInPage::set_update_badge(bool has_update, bool is_mandatory) {
  if (has_update_.get() != has_update) has_update_.set(has_update);
  if (is_mandatory_update_.get() != is_mandatory) is_mandatory_update_.set(is_mandatory);
}

void SignedInPage::lock_sidebar(bool locked) {
  if (sidebar_locked_.get() != locked) sidebar_locked_.set(locked);
}

void SignedInPage::go_to_sign_in() {
  router().push(to_string(Route::Login));
}

void SignedInPage::sign_out(bool disconnect_push) {
  if (signing_out_.get()) return;
  signing_out_.set(true);
  auto work = [this, disconnect_push]() -> runtime::Task<void> {
    auto out = co_await client().logout();
    if (!out) util::log::warn("sign-out: " + out.error().to_string());
    if (disconnect_push) {
      if (auto* mqtt = services_.mqtt->get()) mqtt->disconnect();
    }
  };
  // The flag stays set: the page is left either way.
  run(std::move(work), [this](ui::Outcome<void>) { go_to_sign_in(); });
}

void SignedInPage::watch_forced_logout() {
  auto receiver =
      std::make_shared<push::EventChannel::Receiver>(services_.events->get_or_init().subscribe());
  auto watch = [receiver]() -> runtime::Task<bool> {
    for (;;) {
      auto event = co_await receiver->receive();
      if (!event) {
        if (event.error().kind == runtime::RecvError::Kind::Lagged) continue;
        co_return false;  // the broadcast ended: nothing more will come
      }
      if (std::holds_alternative<push::ForcedLogout>(*event)) co_return true;
    }
  };
  run(std::move(watch), [this](ui::Outcome<bool> forced) {
    if (forced && *forced) go_to_sign_in();
  });
}

}  // namespace views
