#include "host/page_presenter.hpp"

#include <utility>

#include "ui/document.hpp"

namespace host {

PagePresenter::PagePresenter(std::string title, std::chrono::seconds release_after)
    : title_(std::move(title)), release_after_(release_after) {}

PagePresenter::Step PagePresenter::load(std::string body, bool window_shown) {
  document_ = ui::page_document(body, title_);
  current_body_ = std::move(body);
  pending_body_.reset();
  loaded_ = false;
  if (has_view_) return {Action::Load, {}};
  if (!window_shown) return {Action::Keep, {}};
  return make_view();
}

PagePresenter::Step PagePresenter::make_view() {
  has_view_ = true;
  loaded_ = false;
  const bool first = !made_view_;
  made_view_ = true;
  return {first ? Action::Create : Action::Restore, {}};
}

PagePresenter::Step PagePresenter::present(std::string body) {
  if (body == current_body_) return {Action::Drop, {}};
  current_body_ = body;
  if (!has_view_) return {Action::Keep, {}};
  if (!loaded_) {
    pending_body_ = std::move(body);  // only the newest body matters
    return {Action::Hold, {}};
  }
  return {Action::Morph, std::move(body)};
}

PagePresenter::Step PagePresenter::page_loaded() {
  loaded_ = true;
  if (!pending_body_) return {Action::None, {}};
  Step step{Action::Morph, std::move(*pending_body_)};
  pending_body_.reset();
  return step;
}

std::optional<PagePresenter::ReleaseTimer> PagePresenter::hidden() {
  if (release_after_.count() <= 0 || !has_view_ || release_scheduled_) return std::nullopt;
  release_scheduled_ = true;
  return ReleaseTimer{ticket_, release_after_};
}

// A new view shows the current state at once: the document is made again around the newest
// body, so its first paint is already the page as it stands.
PagePresenter::Step PagePresenter::shown() {
  cancel_release();
  if (has_view_) return {Action::None, {}};
  document_ = ui::page_document(current_body_, title_);
  return make_view();
}

// The page's state lives in the components on the app runtime; the web view only shows it, so a
// hidden window can drop it without losing anything.
PagePresenter::Step PagePresenter::release_due(std::uint64_t ticket, bool window_visible) {
  if (!release_scheduled_ || ticket != ticket_) return {Action::None, {}};
  release_scheduled_ = false;
  if (!has_view_ || window_visible) return {Action::None, {}};
  has_view_ = false;
  loaded_ = false;
  pending_body_.reset();
  ++ticket_;
  return {Action::Release, {}};
}

void PagePresenter::cancel_release() {
  release_scheduled_ = false;
  ++ticket_;
}

}  // namespace host
