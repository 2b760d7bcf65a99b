#include "views/dashboard.hpp"

#include <exception>
#include <utility>
#include <variant>

#include "api/http.hpp"
#include "app/route.hpp"
#include "notification_state.hpp"
#include "ui/router.hpp"
#include "util/settings.hpp"
#include "util/text.hpp"
#include "views/dashboard_parts.hpp"
#include "views/dashboard_rules.hpp"
#include "views/page_life.hpp"
#include "views/sidebar.hpp"
#include "views/texts.hpp"

namespace views::dashboard {
namespace {

Inventory load_default_inventory() {
  Inventory out;
  out.info = system_info::SystemInfo::collect_fast_cached();
  out.modules = system_info::DISPLAY_MEM_CACHE.get();
  return out;
}

runtime::Task<std::optional<std::string>> default_external_ip() {
  auto urls = util::settings::external_ip_urls();
  if (urls.empty()) co_return std::nullopt;
  co_return co_await lookup_external_ip(urls.front());
}

}  // namespace

runtime::Task<std::optional<std::string>> lookup_external_ip(std::string url) {
  http::Request request;
  request.method = "GET";
  request.url = std::move(url);
  // The service's session cookie never goes to a what-is-my-IP service, whatever its host.
  request.use_cookie_store = false;
  auto reply = co_await http::fetch(std::move(request));
  if (!reply) co_return std::nullopt;
  if (!util::text::is_valid_utf8(reply->body)) co_return std::nullopt;
  co_return std::move(reply->body);
}

Dashboard::Dashboard(DashboardSources sources)
    : sources_(std::move(sources)),
      client_(sources_.client ? *sources_.client : api::API_CLIENT()),
      external_ip_(*this, texts::LOADING) {
  if (!sources_.load_inventory) sources_.load_inventory = load_default_inventory;
  if (!sources_.external_ip) sources_.external_ip = default_external_ip;
  if (!sources_.check_updates) {
    std::string base = client_.base_url();
    sources_.check_updates = [base]() { return updater_client::check_for_updates_from(base); };
  }
}

Dashboard::~Dashboard() = default;

ui::Node Dashboard::render() {
  if (!client_.session()->has_valid_session()) {
    if (!redirected_) {
      redirected_ = true;
      router().push(app::to_string(app::Route::Login));
    }
    return ui::div()
        .cls("h-[calc(100vh-46px)] flex items-center justify-center")
        .add(ui::p().cls("text-gray-400").text(texts::REDIRECTING));
  }
  std::string user_name =
      client_.session()->get_user_name().value_or(std::string(texts::DEFAULT_USER_NAME));
  SidebarProps props;
  props.user_name = std::move(user_name);
  props.is_logging_out = signing_out_.get();
  props.on_logout = [this](const ui::PageEvent&) { logout(); };
  props.current_page = "dashboard";
  props.has_update = update_available_.get();
  props.is_mandatory_update = update_mandatory_.get();
  return page_frame(Sidebar(*this, std::move(props)), content());
}

void Dashboard::mounted() {
  if (!client_.session()->has_valid_session()) return;
  start_inventory_and_ip();
  start_update_check();
  start_forced_logout_watch();
}

void Dashboard::start_inventory_and_ip() {
  if (load_started_.get()) return;
  load_started_.set(true);

  auto load = [this, alive = life()]() -> runtime::Task<void> {
    Inventory loaded;
    try {
      auto work = sources_.load_inventory;
      loaded = co_await runtime::run_blocking(std::move(work));
    } catch (...) {
      loaded = Inventory{};  // a failed collection leaves the placeholders
    }
    if (alive.expired()) co_return;
    if (attached()) inventory_.set(std::move(loaded));
    if (sources_.on_inventory_loaded) sources_.on_inventory_loaded();
  };
  scope().spawn(std::move(load));

  auto lookup = [this, alive = life()]() -> runtime::Task<void> {
    auto ask = sources_.external_ip;
    std::optional<std::string> ip;
    try {
      ip = co_await ask();
    } catch (...) {
      if (gone(alive, this)) co_return;
    }
    if (gone(alive, this)) co_return;
    external_ip_.set(ip ? std::move(*ip) : std::string(texts::UNAVAILABLE));
  };
  scope().spawn(std::move(lookup));
}

void Dashboard::start_update_check() {
  if (update_check_started_.get()) return;
  update_check_started_.set(true);

  auto check = [this, alive = life()]() -> runtime::Task<void> {
    auto run = sources_.check_updates;
    UpdateCheckResult result = std::optional<updater_client::VersionInfo>{};
    try {
      result = co_await run();
    } catch (...) {
      co_return;  // a failed or cancelled check changes nothing
    }
    if (gone(alive, this) || !result || !*result) co_return;
    const updater_client::VersionInfo& info = **result;
    update_available_.set(true);
    latest_version_.set(info.latest_version);
    update_mandatory_.set(info.is_mandatory);
    auto [title, text] = update_notification(info);
    notification_state::show_native_notification(std::move(title), std::move(text));
  };
  scope().spawn(std::move(check));
}

void Dashboard::start_forced_logout_watch() {
  auto* channel = notification_state::NOTIFICATION_SENDER.get();
  if (channel == nullptr) return;
  auto watch = [this, alive = life(),
                receiver = std::make_shared<notification_state::EventChannel::Receiver>(
                    channel->subscribe())]() -> runtime::Task<void> {
    for (;;) {
      auto event = co_await receiver->receive();
      if (gone(alive, this)) co_return;
      if (!event) {
        if (event.error().kind == runtime::RecvError::Kind::Lagged) continue;
        co_return;  // closed
      }
      if (std::holds_alternative<notification_state::ForcedLogout>(*event))
        router().push(app::to_string(app::Route::Login));
    }
  };
  scope().spawn(std::move(watch));
}

void Dashboard::logout() {
  if (signing_out_.get()) return;
  signing_out_.set(true);
  auto run = [this, alive = life()]() -> runtime::Task<void> {
    try {
      (void)co_await client_.logout();
    } catch (...) {
      if (gone(alive, this)) co_return;
    }
    if (gone(alive, this)) co_return;
    router().push(app::to_string(app::Route::Login));
  };
  scope().spawn(std::move(run));
}

}  // namespace views::dashboard

namespace views::dashboard {

ui::Node Dashboard::content() {
  const Inventory& inv = inventory_.get();
  const bool loading = !load_started_.get() || inv.info.cpu_model.empty();
  return dashboard_content(inv.info, inv.modules, external_ip_.get(), loading);
}

}  // namespace views::dashboard
