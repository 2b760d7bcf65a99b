// Start-up: one copy per machine, the tray, the window, then the platform's event loop.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>

#include "app/app.hpp"
#include "app/instance_guard.hpp"
#include "app/launch_options.hpp"
#include "app/platform_events.hpp"
#include "app/rgba_image.hpp"
#include "app/tray.hpp"
#include "assets.hpp"
#include "host/browser_host.hpp"
#include "host/window_host.hpp"
#include "platform/platform.hpp"
#include "runtime/runtime.hpp"
#include "tasks/event_reconnect.hpp"
#include "ui/document.hpp"
#include "ui/view.hpp"
#include "updater/version.hpp"
#include "util/log.hpp"
#include "util/paths.hpp"
#include "util/settings.hpp"
#include "wiring/process.hpp"

namespace {

constexpr const char* WINDOW_TITLE = "Korvane資訊客戶端";
constexpr const char* FAILED_TO_SPAWN_THREAD = "failed to spawn thread";
constexpr const char* TRAY_INIT_FAILED = "無法初始化系統托盤";
constexpr const char* ICON_DECODE_FAILED = "無法載入icon圖片";
constexpr const char* WINDOW_ICON_FAILED = "無法建立window icon";

// A failed start goes to the log file as well as standard error: for a client started at login
// the file is the only trace.
int fail_logged(const std::string& message) {
  util::log::error("start-up failed: " + message);
  return 1;
}

// "--serve-ui=PORT": the loopback browser host instead of a window (tests and development).
std::optional<std::string> serve_ui_port(int argc, char** argv) {
  constexpr std::string_view prefix = "--serve-ui=";
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg.substr(0, prefix.size()) == prefix) return std::string(arg.substr(prefix.size()));
  }
  return std::nullopt;
}

// Checks a stored session in the background and, when it holds, reconnects the push channel.
// False when the thread cannot be started.
bool start_verification_thread(services::Services& services) {
  // Two calls rather than one coroutine of our own that takes the client: g++ 12 lost that
  // coroutine's parameter.
  return runtime::start_own_thread("start-up session check", [s = &services] {
    if (runtime::block_on(s->api->verify_session())) runtime::block_on(s->reconnect_push());
  });
}

std::optional<host::Asset> embedded_asset(std::string_view path) {
  std::string_view name = ui::asset_name_for_path(path);
  if (name.empty()) return std::nullopt;
  auto bytes = assets::get(name);
  return host::Asset{std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                     std::string(ui::content_type_for(name))};
}

}  // namespace

int main(int argc, char** argv) {
  // --version / --help: answered before the single-instance check, never touching a running copy.
  if (auto out = app::informational_output(argc, argv)) return std::fputs(out->c_str(), stdout) < 0;
  const bool hidden = app::has_hidden_flag(argc, argv);

  const uint16_t instance_port = app::instance_port();
  const auto instance_key = app::instance_key(util::paths::config_dir());
  auto guard = app::InstanceGuard::acquire(instance_port, instance_key.value_or(std::string()));
  // Another copy of this user's runs (it answered our challenge): leave quietly, leaving its log
  // alone.
  std::string met;
  if (!guard && instance_key &&
      app::port_holder(instance_port, *instance_key, std::chrono::seconds(2), &met) ==
          app::PortHolder::Client)
    return 0;

  util::log::init();
  const std::string no_key =
      instance_key
          ? std::string()
          : "single instance: no key to tell this user's copies by: " + instance_key.error();
  // Anything else on the port keeps the client from starting: the user and the log hear why and
  // what was met there.
  if (!guard) {
    if (!no_key.empty()) util::log::warn(no_key);
    return fail_logged(app::port_taken_text(instance_port) + (met.empty() ? "" : ": " + met));
  }
  // The first line of every run: what a support call and the Mac bundle's smoke check look for.
  util::log::info(std::string("korvane-client ") + updater::CURRENT_VERSION + " started" +
                  (hidden ? " (hidden)" : ""));
  if (!no_key.empty()) util::log::warn(no_key);

  auto os = platform::make_platform();
  os->set_accessory_activation_policy();
  const auto ui_port = serve_ui_port(argc, argv);
  // A window shown at start needs its web engine soon; a hidden start never loads it ahead.
  if (!hidden && !ui_port) os->prepare_window();

  // Every part the window, the pages and the tasks use, built once and handed down.
  services::Services& services = wiring::Process::build().services();
  if (services.session().has_valid_session()) {
    if (!start_verification_thread(services)) return fail_logged(FAILED_TO_SPAWN_THREAD);
  }

  // The push connection comes back as soon as the network returns or the computer wakes; the
  // watchdog stays as the fallback.
  auto event_reconnect = tasks::EventReconnect::create(runtime::app_runtime().executor(), services);
  os->watch_system_events(
      [event_reconnect](tasks::SystemEvent event) { event_reconnect->notify(event); });

  if (auto port = ui_port) {
    host::BrowserHostOptions browser_options;
    browser_options.title = WINDOW_TITLE;
    // No tray here, but the exit request is handled the same way. The hook runs on the app
    // runtime, not the main thread, so it leaves the activation policy alone.
    browser_options.event_hook = [] {
      app::handle_platform_event(app::process_platform_actions({}, {}));
    };
    return host::run_browser_host(
        *port,
        [&services] {
          app::AppOptions app_options;
          // A development and test window onto the pages: it never installs updates by itself.
          app_options.automatic_update = false;
          return std::make_unique<app::App>(services, std::move(app_options));
        },
        std::move(browser_options));
  }

  if (!os->open_display(&argc, &argv)) return fail_logged("cannot open the display");

  host::WindowHost* window = nullptr;
  auto tray_facility = os->make_tray([&window] {
    if (window != nullptr) window->run_event_hook();
  });
  auto tray_icon = app::init_tray(*tray_facility);
  if (!tray_icon) return fail_logged(TRAY_INIT_FAILED);

  auto icon = app::decode_png_rgba(assets::get("icons/app_icon.png"));
  if (!icon) return fail_logged(ICON_DECODE_FAILED);

  host::WindowOptions options;
  options.title = WINDOW_TITLE;
  options.width = 1200;
  options.height = 800;
  options.visible = !hidden;
  options.icon = std::move(*icon);
  options.release_after = app::webview_release_delay();
  options.data_dir =
      app::webview_data_dir(util::paths::config_dir(), util::settings::platform_key());
  auto created = os->make_window(std::move(options), embedded_asset);
  if (!created) {
    if (created.error().kind == host::WindowError::Kind::InvalidIcon)
      return fail_logged(WINDOW_ICON_FAILED);
    return fail_logged(created.error().message);
  }
  std::unique_ptr<host::WindowHost> host = std::move(*created);
  window = host.get();

  // The root component lives on the app runtime; its first body goes into the document.
  auto& rt = runtime::app_runtime();
  std::shared_ptr<ui::View> view;
  std::promise<std::string> first_body;
  runtime::asio::post(rt.executor(), [&] {
    view = ui::View::create(rt.executor(), *host,
                            std::make_unique<app::App>(services, app::AppOptions{}));
    view->start();
    first_body.set_value(view->document_body());
  });
  std::string body = first_body.get_future().get();
  host->set_event_sink([view](ui::PageEvent event) { view->dispatch(event); }, rt.executor());

  // After every event of the main loop (main thread): the activation policy again, then the
  // tray's requests.
  auto actions = app::process_platform_actions(
      [&os] { os->set_accessory_activation_policy(); },
      [&host] { host->window_command(ui::WindowCommand::ShowAndFocus); });
  host->set_event_hook([actions] { app::handle_platform_event(actions); });

  if (const char* report = std::getenv("KORVANE_REPORT_PROGRESS"); report && *report == '1') {
    host->report_progress();
  }
  host->load(std::move(body));
  host->run();

  tray_icon->reset();
  guard->release();
  return 0;
}
