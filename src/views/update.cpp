#include "views/update.hpp"

#include <cstdio>
#include <cstdlib>
#include <utility>

#include <boost/asio/experimental/awaitable_operators.hpp>

#include "updater/launcher.hpp"
#include "util/log.hpp"
#include "views/update_parts.hpp"
#include "views/update_texts.hpp"

namespace views::update {
namespace {

using updater::UpdateError;
using updater::UpdateState;
using updater::VersionInfo;

// A progress loop that finds its channel closed waits this long for the download's own answer
// before it reports the loop as ended first (the download closes the channel as it returns).
constexpr std::chrono::milliseconds CLOSE_GRACE{100};
constexpr std::chrono::milliseconds EXIT_DELAY{500};

void fill_defaults(UpdateHooks& h) {
  if (!h.download)
    h.download = [platform = h.platform](VersionInfo info, updater::ProgressChannel channel) {
      return updater::download_update(std::move(info), std::move(channel), platform);
    };
  if (!h.is_updater_available)
    h.is_updater_available = [] { return updater::is_updater_available(); };
  if (!h.launch_updater)
    h.launch_updater = [](const std::filesystem::path& package, const std::string& version) {
      return updater::launch_updater(package, version);
    };
  if (!h.self_update)
    h.self_update = [](std::filesystem::path package) {
      return updater::perform_macos_self_update(std::move(package));
    };
  if (!h.sleep) h.sleep = [](std::chrono::milliseconds d) { return runtime::sleep_for(d); };
  if (!h.exit_process)
    h.exit_process = [](int status) {
      // Other threads are still running: leave without running static destructors under them.
      std::fflush(nullptr);
      std::_Exit(status);
    };
}

}  // namespace

Update::Update(services::Services& services, UpdateHooks hooks)
    : SignedInPage(Route::Update, services), hooks_(std::move(hooks)) {
  fill_defaults(hooks_);
}

void Update::fail(std::string text, std::string message) {
  util::log::warn("update page: " + text);
  state_.set(UpdateState::Error{std::move(text)});
  message_.set(std::move(message));
}

void Update::check() {
  state_.set(UpdateState::Checking{});
  message_.set({});
  run(services().check_for_updates, [this](ui::Outcome<services::UpdateCheck> out) {
    if (!out) return fail(out.error(), out.error());
    if (!*out) {
      std::string text = out->error().display();
      return fail(text, text);
    }
    if (!**out) {
      state_.set(UpdateState::UpToDate{});  // the offer stays as it was
      return;
    }
    VersionInfo info = std::move(***out);
    offer_.set(info);
    if (info.is_mandatory) message_.set(texts::MANDATORY_MESSAGE);
    state_.set(UpdateState::UpdateAvailable{std::move(info)});
  });
}

void Update::download() {
  if (!offer_.get()) return;
  VersionInfo offer = *offer_.get();
  const uint64_t total = updater::package_size(offer, hooks_.platform).value_or(0);
  state_.set(UpdateState::Downloading{0, total, 0});
  progress_.set({});

  auto work = [this, offer = std::move(offer),
               download = hooks_.download]() -> runtime::Task<DownloadResult> {
    using namespace runtime::asio::experimental::awaitable_operators;
    updater::ProgressChannel channel(updater::PROGRESS_CAPACITY);
    auto listen = [this, channel]() mutable -> runtime::Task<void> {
      for (;;) {
        auto next = co_await channel.receive();
        if (!next) break;
        // Only the newest of the messages waiting matters; one state change per batch.
        while (auto newer = channel.try_receive()) next = std::move(newer);
        progress_.set(Progress{next->percentage, next->downloaded, next->total});
      }
      co_await runtime::sleep_for(CLOSE_GRACE);
    };
    auto outcome = co_await (download(offer, channel) || listen());
    if (outcome.index() == 0) co_return std::get<0>(std::move(outcome));
    co_return tl::unexpected(UpdateError::download(texts::PROGRESS_ENDED));
  };
  run(std::move(work), [this](ui::Outcome<DownloadResult> out) {
    if (!out) return fail(out.error(), out.error());
    if (!*out) {
      std::string text = out->error().display();
      return fail(text, text);
    }
    const auto& version = offer_.get() ? offer_.get()->latest_version : std::string();
    // The path keeps its own bytes: the installer finds the package through this text, and a
    // path with replacement characters would name another file. It is never shown.
    state_.set(UpdateState::Downloaded{version, (*out)->string()});
  });
}

void Update::install() {
  const auto* downloaded = state_.get().get_if<UpdateState::Downloaded>();
  if (!downloaded) return;
  const std::filesystem::path package = downloaded->file_path;
  const std::string version = downloaded->version;
  state_.set(UpdateState::Installing{});

  struct Started {
    bool ok = false;
    std::string text;
    std::string message;
  };
  auto work = [hooks = hooks_, package, version]() -> runtime::Task<Started> {
    if (hooks.is_updater_available()) {
      // Asked twice on purpose: the updater may vanish between the first look and the start.
      if (!hooks.is_updater_available())
        co_return Started{false, texts::UPDATER_GONE, texts::UPDATER_GONE_MESSAGE};
      auto launch = [launch_updater = hooks.launch_updater, package, version] {
        return launch_updater(package, version);
      };
      auto started = co_await runtime::run_blocking(std::move(launch));
      if (!started) {
        std::string text = started.error().display();
        co_return Started{false, text, text};
      }
    } else {
      auto swapped = co_await hooks.self_update(package);
      if (!swapped) {
        std::string text = swapped.error().display();
        co_return Started{false, text, std::string(texts::SELF_UPDATE_FAILED_PREFIX) + text};
      }
    }
    co_return Started{true, {}, {}};
  };
  run(std::move(work), [this](ui::Outcome<Started> out) {
    if (!out) return fail(out.error(), out.error());
    if (!out->ok) return fail(out->text, out->message);
    util::log::info("update page: installation started, leaving");
    // Not a page task: leaving the page in this half second must not keep the process alive
    // while the updater waits for it to end.
    auto leave = [hooks = hooks_]() -> runtime::Task<void> {
      co_await hooks.sleep(EXIT_DELAY);
      hooks.exit_process(0);
    };
    runtime::asio::co_spawn(context()->executor(), std::move(leave), runtime::asio::detached);
  });
}

ui::Node Update::content() {
  return update_content(UpdateView{state_.get(), offer_.get(), progress_.get(), message_.get(),
                                   hooks_.platform, [this](Action action) {
                                     switch (action) {
                                       case Action::Check:
                                         return check();
                                       case Action::Download:
                                         return download();
                                       case Action::Install:
                                         return install();
                                       case Action::None:
                                         return;
                                     }
                                   }});
}

}  // namespace views::update
