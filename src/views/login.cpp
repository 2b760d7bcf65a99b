#include "views/login.hpp"

#include <utility>

#include "components/form.hpp"
#include "components/layout.hpp"
#include "ui/document.hpp"
#include "ui/event.hpp"
#include "ui/router.hpp"
#include "util/settings.hpp"
#include "views/login_rules.hpp"
#include "views/route.hpp"
#include "views/sidebar.hpp"
#include "views/texts.hpp"

namespace views::login {
namespace {

ui::Node feature_row(const char* title, const char* text) {
  return ui::div()
      .cls("flex items-start gap-4 pl-4 border-l-4 border-blue-500")
      .add(ui::span()
               .cls("w-8 h-8 shrink-0 rounded-full bg-blue-500 text-white flex items-center "
                    "justify-center font-bold")
               .text(texts::CHECK_MARK),
           ui::div().add(ui::h3().cls("font-bold text-white").text(title),
                         ui::p().cls("text-sm text-gray-400").text(text)));
}

}  // namespace

Login::Login(services::Services& services)
    : client_(*services.api), reconnect_push_(services.reconnect_push) {}

Login::~Login() = default;

ui::Node Login::render() {
  return ui::main()
      .id(route_info(Route::Login).id)
      .cls(
          "flex items-center justify-center p-8 bg-gradient-to-br from-gray-900 via-slate-900 "
          "to-gray-950 animate-fade-in")
      .cls(components::CONTENT_MIN_HEIGHT)
      .add(ui::div()
               .cls("w-full max-w-5xl grid grid-cols-1 lg:grid-cols-2 gap-8 items-center")
               .add(brand_column(), card()));
}

// Hidden below the lg breakpoint, where the sign-in card has the page to itself.
ui::Node Login::brand_column() const {
  return ui::div()
      .id("login-brand")
      .cls("hidden lg:flex flex-col gap-8 animate-slide-in-right")
      .add(ui::div()
               .cls("flex items-center gap-4")
               .add(ui::img()
                        .attr("src", ui::asset_url(LOGO_ASSET))
                        .attr("alt", texts::LOGO_ALT)
                        .attr("width", "80")
                        .attr("height", "80")
                        .cls("w-20 h-20 rounded-2xl"),
                    ui::div().add(
                        ui::h1().cls("text-5xl font-extrabold text-white").text(texts::BRAND_NAME),
                        ui::p().cls("mt-1 text-gray-400").text(util::settings::company_name_en()))),
           ui::div()
               .cls("flex flex-col gap-5")
               .add(feature_row(texts::FEATURE_1_TITLE, texts::FEATURE_1_TEXT),
                    feature_row(texts::FEATURE_2_TITLE, texts::FEATURE_2_TEXT),
                    feature_row(texts::FEATURE_3_TITLE, texts::FEATURE_3_TEXT)),
           ui::p().cls("text-xs text-gray-500").text(util::settings::footer_text()));
}

ui::Node Login::card() {
  const bool busy = busy_.get();
  // An empty error_message_ means that there is no error, so a failure has to bring a non-empty
  // text to become visible.
  auto error_box = ui::when(
      !error_message_->empty(),
      ui::div()
          .id(ERROR_BOX_ID)
          .attr("role", "alert")
          .cls("mb-6 flex items-start gap-2 rounded-lg border border-red-500/40 bg-red-900/30 "
               "px-4 py-3 text-sm text-red-300")
          .add(ui::span().text(texts::WARNING_SIGN),
               ui::span().cls("break-all").text(error_message_.get())));

  // The ids given to the fields are the keys submit() looks up in the submitted form; both sides
  // use the same constants so that they can't drift apart.
  auto account = components::text_field({.id = USERNAME_ID,
                                         .label = texts::ACCOUNT_LABEL,
                                         .placeholder = texts::ACCOUNT_PLACEHOLDER,
                                         .autocomplete = "username",
                                         .required = true,
                                         .missing_text = texts::ACCOUNT_PLACEHOLDER},
                                        account_);
  auto password = components::text_field({.id = PASSWORD_ID,
                                          .label = texts::PASSWORD_LABEL,
                                          .type = "password",
                                          .placeholder = texts::PASSWORD_PLACEHOLDER,
                                          .autocomplete = "current-password",
                                          .required = true,
                                          .missing_text = texts::PASSWORD_PLACEHOLDER,
                                          .echo_value = false},
                                         password_);
  auto remember =
      components::checkbox({.id = REMEMBER_ME_ID, .label = texts::REMEMBER_ME_LABEL}, remember_me_);
  auto button = components::submit_button(
      {.id = SUBMIT_ID, .label = texts::SIGN_IN, .busy_label = texts::SIGNING_IN}, busy);

  auto form =
      ui::form()
          .id("login-form")
          .cls("space-y-5")
          .on("submit", [this](const ui::PageEvent& e) { submit(e); })
          .add(std::move(account), std::move(password), std::move(remember), std::move(button));

  const std::string email = util::settings::support_email();
  return ui::div()
      .id("login-card")
      .cls(
          "w-full rounded-2xl bg-gray-800/80 backdrop-blur p-8 shadow-2xl border "
          "border-gray-700 animate-slide-up")
      .add(ui::h2().cls("text-3xl font-bold text-white").text(route_info(Route::Login).title),
           ui::p().cls("mt-2 mb-6 text-gray-400").text(texts::LOGIN_SUBTITLE), std::move(error_box),
           std::move(form),
           ui::p()
               .cls("mt-6 text-center text-sm text-gray-400")
               .add(ui::text(texts::CONTACT_PROMPT), ui::a()
                                                         .id("support-email")
                                                         .attr("href", "mailto:" + email)
                                                         .cls("text-blue-400 hover:underline")
                                                         .text(email)));
}

void Login::submit(const ui::PageEvent& event) {
  // Drops a second submit while a sign-in is running, so that one request is in flight at a time.
  if (busy_.get()) return;
  // The submit carries what the fields hold at that moment; it wins over input events that may
  // still be on their way.
  auto fields = ui::form_fields(event);
  // Without a username field in the event, the states keep the values they already hold. The
  // checkbox is read only inside this block because an HTML form leaves an unticked box out of its
  // data: absence means "off" when the fields have arrived, but would wrongly switch remember-me
  // off when none came.
  if (auto it = fields.find(USERNAME_ID); it != fields.end()) {
    account_.set(it->second);
    if (auto pw = fields.find(PASSWORD_ID); pw != fields.end()) password_.set(pw->second);
    remember_me_.set(fields.count(REMEMBER_ME_ID) > 0);
  }
  // The web view refuses an empty required field before submitting; hold to that here too.
  if (account_->empty() || password_->empty()) return;

  // Set before the task starts, since the guard at the top relies on it. Clearing the message
  // removes the error of the previous try while the new one runs.
  busy_.set(true);
  error_message_.set({});
  // The task takes its own copies of the three values, so typing during the request doesn't alter
  // what is sent.
  auto sign_in = [this, account = account_.get(), password = password_.get(),
                  remember = remember_me_.get()] {
    return client_.login(account, password, remember);
  };
  run(std::move(sign_in), [this](ui::Outcome<api::ApiResult<api::LoginResponse>> done) {
    // A task that failed outright carries just a message. Wrapping it as a network error lets
    // login_failure_text() treat it like an error returned by the client, so both show the "cannot
    // connect" prefix.
    auto outcome = done ? std::move(*done)
                        : api::ApiResult<api::LoginResponse>(
                              tl::unexpected(api::ApiError::network(done.error())));
    if (auto failure = login_failure_text(outcome)) {
      error_message_.set(std::move(*failure));
    } else {
      router().replace(views::to_string(views::Route::Dashboard));
    }
    // Reset after success and failure alike; if it stayed set, every later submit would return at
    // the guard.
    busy_.set(false);
  });
}

void Login::mounted() {
  check_stored_session();
}

void Login::check_stored_session() {
  if (session_checked_.get()) return;
  session_checked_.set(true);
  // True when the stored session holds and the push connection has been started again.
  auto check = [this]() -> runtime::Task<bool> {
    if (!co_await client_.verify_session()) co_return false;
    if (!client_.session()->get_mqtt_info()) {
      // Accepted but without broker credentials: sign in again to get fresh ones.
      (void)co_await client_.logout();
      co_return false;
    }
    co_await reconnect_push_();
    co_return true;
  };
  run(std::move(check), [this](ui::Outcome<bool> resumed) {
    if (resumed && *resumed) router().replace(views::to_string(views::Route::Dashboard));
  });
}

}  // namespace views::login
