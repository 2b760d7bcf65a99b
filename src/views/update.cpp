#include "views/update.hpp"

#include <exception>
#include <stdexcept>
#include <utility>

#include <boost/asio/experimental/awaitable_operators.hpp>

#include "runtime/oneshot.hpp"
#include "runtime/spawn.hpp"
#include "updater/installer.hpp"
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
// The route ended by an exception before it answered (it never should).
constexpr const char* INSTALL_ABORTED = "installation ended without an outcome";

// The page's texts for a failed installation.
struct InstallShown {
  std::string text;
  std::string message;
};

InstallShown shown_for(const updater::InstallFailure& failure) {
  using Step = updater::InstallFailure::Step;
  switch (failure.step) {
    case Step::UpdaterGone:
      return {texts::UPDATER_GONE, texts::UPDATER_GONE_MESSAGE};
    case Step::Updater:
      return {failure.error.display(), failure.error.display()};
    case Step::NoRoute:
    case Step::SelfUpdate:
      break;
  }
  std::string text = failure.error.display();
  return {text, std::string(texts::SELF_UPDATE_FAILED_PREFIX) + text};
}

}  // namespace

Update::Update(services::Services& services) : SignedInPage(Route::Update, services) {}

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
  updater::Installer& installer = *services().installer;
  const uint64_t total = updater::package_size(offer, installer.platform()).value_or(0);
  state_.set(UpdateState::Downloading{0, total, 0});
  progress_.set({});

  auto work = [this, offer = std::move(offer), &installer]() -> runtime::Task<DownloadResult> {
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
    auto outcome = co_await (installer.download(offer, channel) || listen());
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
  // From here the process may end at any moment: the sidebar offers no way out meanwhile.
  lock_sidebar(true);

  // The application's, not the page's: once the updater waits for this process to end, the end
  // must come, whether the page is still shown or not. The page only hears how it went.
  runtime::OneShot<updater::InstallOutcome> outcome;
  auto route = [installer = services().installer, package, version,
                end = updater::ProcessEnd{services().sleep, services().exit_process},
                outcome]() mutable -> runtime::Task<void> {
    outcome.send(co_await updater::install(*installer, package, version, std::move(end)));
  };
  auto ended = [outcome](std::exception_ptr error) mutable {
    if (error) outcome.close();
  };
  runtime::spawn(context()->executor(), std::move(route), "installation", std::move(ended));

  auto heard = [outcome]() mutable -> runtime::Task<updater::InstallOutcome> {
    auto out = co_await outcome.receive();
    if (!out) throw std::runtime_error(INSTALL_ABORTED);
    co_return std::move(*out);
  };
  run(std::move(heard), [this](ui::Outcome<updater::InstallOutcome> out) {
    if (!out || !*out) lock_sidebar(false);  // it failed: the client goes on
    if (!out) return fail(out.error(), out.error());
    if (!*out) {
      InstallShown shown = shown_for(out->error());
      return fail(std::move(shown.text), std::move(shown.message));
    }
    // Started: the route ends the process after its wait; the page stays as it is until then.
  });
}

ui::Node Update::content() {
  return update_content(UpdateView{state_.get(), offer_.get(), progress_.get(), message_.get(),
                                   services().installer->platform(), [this](Action action) {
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
