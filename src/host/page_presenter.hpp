#pragma once
// What a window host does with the page, whatever its toolkit: the document it loads, the bodies
// it morphs in, the bodies it drops or holds while the page loads, and when its web view goes
// away behind a hidden window and comes back. The presenter only decides; the host carries out
// every step it is given (with GTK and WebKitGTK, or AppKit and WKWebView) and tells it what
// happened. Main thread only, like the web view it speaks for.
//
// The host starts without a web view (a window that starts hidden may never be opened, and the
// web engine costs memory and processes) and calls:
//   load(body, shown)   once, with the first body and whether the window opens with it;
//   present(body)       for every later body;
//   page_loaded()       when the web view has finished loading the page;
//   hidden() / shown()  when the window goes out of sight and comes back;
//   release_due(ticket) when a release timer given by `hidden()` runs out.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace host {

class PagePresenter {
 public:
  enum class Action {
    None,     // nothing to do
    Load,     // load the page (serving `document()`) into the current web view
    Morph,    // hand `Step::body` to the page runtime
    Drop,     // a present of the body already shown or on its way: nothing to do
    Hold,     // the page is still loading: the body waits and comes with `page_loaded()`
    Keep,     // there is no web view: the body is shown when the view comes back
    Create,   // make the first web view and load the page (serving `document()`) into it
    Release,  // destroy the web view (and its processes)
    Restore,  // make a new web view and load the page (serving `document()`) into it
  };
  struct Step {
    Action action = Action::None;
    std::string body;  // for Morph
  };
  // A release to carry out after `delay`, unless the window comes back first: hand `ticket` to
  // `release_due` when the time has passed.
  struct ReleaseTimer {
    std::uint64_t ticket = 0;
    std::chrono::seconds delay{0};
  };

  // `title` goes into the document; `release_after` is how long a hidden window keeps its web
  // view (zero or less: for ever).
  PagePresenter(std::string title, std::chrono::seconds release_after);

  // The first view is made only once the window shows: at once when `window_shown`, else at the
  // first `shown()`.
  Step load(std::string body, bool window_shown);
  Step present(std::string body);
  Step page_loaded();
  // None when the view stays: releasing is off, there is no view, or a release is already due.
  std::optional<ReleaseTimer> hidden();
  Step shown();
  // Release when `ticket` is still the current one (no show since), the window is out of sight
  // and there is a view; else None.
  Step release_due(std::uint64_t ticket, bool window_visible);
  // Forgets a release that is due: its ticket then does nothing.
  void cancel_release();

  // The page the app:// scheme serves: made around the newest body at `load` and at `Restore`.
  const std::string& document() const { return document_; }
  // The newest body: in the document, on the page, or on its way there.
  const std::string& current_body() const { return current_body_; }
  bool has_view() const { return has_view_; }
  bool loaded() const { return loaded_; }

 private:
  // Create the first time, Restore after a release.
  Step make_view();

  std::string title_;
  std::chrono::seconds release_after_;
  std::string document_;
  std::string current_body_;
  std::optional<std::string> pending_body_;
  bool has_view_ = false;
  bool made_view_ = false;  // a view was made once (a later one is a restore)
  bool loaded_ = false;
  bool release_scheduled_ = false;
  // Bumped by every show and every release: tickets handed out before then do nothing.
  std::uint64_t ticket_ = 0;
};

// Carries out `step` with the host's own operations: `create_view()`, `load_page()`,
// `send_body(body)`, `release_view()` and `restore_view()`. The same mapping for every window
// host.
template <class Host>
void carry_out(const PagePresenter::Step& step, Host& host) {
  switch (step.action) {
    case PagePresenter::Action::Create:
      host.create_view();
      host.load_page();
      break;
    case PagePresenter::Action::Load:
      host.load_page();
      break;
    case PagePresenter::Action::Morph:
      host.send_body(step.body);
      break;
    case PagePresenter::Action::Release:
      host.release_view();
      break;
    case PagePresenter::Action::Restore:
      host.restore_view();
      break;
    case PagePresenter::Action::None:
    case PagePresenter::Action::Drop:
    case PagePresenter::Action::Hold:
    case PagePresenter::Action::Keep:
      break;
  }
}

}  // namespace host
