#include "ui/router.hpp"

namespace ui {

Router::Router(Component& owner, Factory factory, std::string start_path)
    : owner_(owner), factory_(std::move(factory)) {
  history_.push_back(std::move(start_path));
}

Router::~Router() {
  retire(std::move(page_));
  if (auto* ctx = owner_.context(); ctx && ctx->router() == this) ctx->set_router(nullptr);
}

void Router::changed() {
  owner_.invalidate();
}

void Router::push(std::string path) {
  history_.push_back(std::move(path));
  changed();
}

void Router::replace(std::string path) {
  history_.back() = std::move(path);
  changed();
}

bool Router::back() {
  if (history_.size() < 2) return false;
  history_.pop_back();
  changed();
  return true;
}

Node Router::render() {
  ViewContext* ctx = owner_.context();
  if (ctx && ctx->router() != this) ctx->set_router(this);

  const std::string& path = current_path();
  if (!page_made_ || path != page_path_) {
    // Leave the old page first: its tasks are cancelled and it goes once they are over.
    retire(std::move(page_));
    page_path_ = path;
    page_made_ = true;
    page_mounted_ = false;
    page_ = factory_ ? factory_(path) : nullptr;
    if (page_ && ctx) page_->attach(*ctx);
  }
  if (!page_) return Node::fragment();
  Node out = page_->render();
  if (!page_mounted_ && ctx) {
    page_mounted_ = true;
    // Right after this render, if the page is still the one shown by then.
    Component* page = page_.get();
    runtime::asio::post(ctx->executor(), [page, life = page->life()] {
      if (!life.expired()) page->mounted();
    });
  }
  return out;
}

}  // namespace ui
