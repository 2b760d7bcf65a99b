#include "ui/view.hpp"

#include <algorithm>

namespace ui {

namespace asio = runtime::asio;

std::shared_ptr<View> View::create(asio::any_io_executor executor, Surface& surface,
                                   std::unique_ptr<Component> root, ViewOptions options) {
  return std::shared_ptr<View>(new View(std::move(executor), surface, std::move(root), options));
}

View::View(asio::any_io_executor executor, Surface& surface, std::unique_ptr<Component> root,
           ViewOptions options)
    : executor_(std::move(executor)),
      surface_(surface),
      root_(std::move(root)),
      options_(options),
      timer_(executor_) {
  if (root_) root_->attach(*this);
}

View::~View() {
  close();
}

void View::close() {
  if (closed_) return;
  closed_ = true;
  timer_.cancel();
  handlers_.clear();
  tree_ = Node();
  retire(std::move(root_));
}

void View::start() {
  if (started_ || closed_) return;
  started_ = true;
  // A page that moves on while it renders (a redirect) is settled before anything is shown: the
  // first body is the page the user lands on, with no flash of the one it left and no second
  // layout while the window opens.
  constexpr int SETTLE_PASSES = 4;
  bool changed = render_pass();
  for (int pass = 1; dirty_ && pass < SETTLE_PASSES; ++pass) changed = render_pass() || changed;
  if (changed) present_body();
  if (root_) root_->mounted();
}

const std::string& View::render_now() {
  if (render_pass()) present_body();
  return body_;
}

bool View::render_pass() {
  if (closed_ || !root_) return false;
  dirty_ = false;
  last_render_ = std::chrono::steady_clock::now();
  // The old tree must outlive the render: a handler of it may still be running up the stack.
  Node tree = root_->render();
  HandlerTable handlers;
  std::string body;
  body.reserve(body_.size() + 256);
  append_html(body, tree, &handlers);
  std::swap(tree_, tree);
  std::swap(handlers_, handlers);
  ++renders_;
  rendered_seen_ =
      seen_page_.empty() ? std::string() : seen_page_ + ':' + std::to_string(seen_seq_);
  // A body that did not change still goes out when it answers newer events: the page learns that
  // the app has caught up with what the user did (an edit it must no longer hold on to).
  if (body == body_) return rendered_seen_ != presented_seen_;
  body_ = std::move(body);
  return true;
}

void View::present_body() {
  ++presented_;
  presented_seen_ = rendered_seen_;
  remember_handlers();
  surface_.present(document_body());
}

std::string View::document_body() const {
  // An inert element first in the root: the page runtime reads the render's number and the last
  // of its events the render had handled from it.
  std::string stamp = "<template data-render=\"" + std::to_string(presented_) + "\"";
  if (!rendered_seen_.empty()) stamp += " data-seen=\"" + rendered_seen_ + "\"";
  return stamp + "></template>" + body_;
}

namespace {
std::string handler_signature(const HandlerEntry& e) {
  std::string s(e.type);
  s += '\0';
  s += e.scope;
  return s;
}
}  // namespace

void View::remember_handlers() {
  constexpr std::size_t KEPT = 8;  // events older than this many handler tables are dropped
  PastRender past{presented_, presented_, {}};
  past.handlers.reserve(handlers_.size());
  for (const auto& e : handlers_) past.handlers.push_back(handler_signature(e));
  if (!past_.empty() && past_.back().handlers == past.handlers) {
    past_.back().last_render = presented_;
    return;
  }
  past_.push_back(std::move(past));
  if (past_.size() > KEPT) past_.pop_front();
}

void View::invalidate() {
  if (closed_) return;
  dirty_ = true;
  if (scheduled_ || !started_) return;
  scheduled_ = true;
  auto due = last_render_ + options_.frame;
  std::weak_ptr<View> weak = weak_from_this();
  if (std::chrono::steady_clock::now() >= due) {
    // Still posted, so every change made by the current handler lands in one render.
    asio::post(executor_, [weak] {
      if (auto self = weak.lock()) self->frame_due();
    });
  } else {
    timer_.expires_at(due);
    timer_.async_wait([weak](boost::system::error_code ec) {
      if (ec) return;
      if (auto self = weak.lock()) self->frame_due();
    });
  }
}

void View::frame_due() {
  scheduled_ = false;
  if (dirty_ && !closed_) render_now();
}

void View::dispatch(const PageEvent& event) {
  if (closed_) return;
  note_seen(event);
  std::size_t index = handler_index(event.id);
  if (index >= handlers_.size()) return;
  const HandlerEntry& entry = handlers_[index];
  if (entry.type != event.type) return;
  // Every event the page runtime sends carries the render it came from; one without (a replay,
  // another sender) cannot be placed, so it is stale.
  if (event.render == 0) return;
  if (event.render != presented_) {
    auto past = std::find_if(past_.begin(), past_.end(), [&](const PastRender& p) {
      return p.first_render <= event.render && event.render <= p.last_render;
    });
    if (past == past_.end() || index >= past->handlers.size() ||
        past->handlers[index] != handler_signature(entry))
      return;
  }
  // A copy: the handler may trigger a render that replaces the table.
  Handler handler = *entry.handler;
  handler(event);
}

void View::note_seen(const PageEvent& event) {
  if (event.seq == 0 || event.page.empty()) return;
  if (event.page != seen_page_) {
    seen_page_ = event.page;
    seen_seq_ = 0;
  }
  seen_seq_ = std::max(seen_seq_, event.seq);
}

void View::window_command(WindowCommand command) {
  if (!closed_) surface_.window_command(command);
}

void View::set_title(std::string title) {
  if (!closed_) surface_.set_title(std::move(title));
}

}  // namespace ui
