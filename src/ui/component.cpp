#include "ui/component.hpp"

#include <stdexcept>

#include "ui/router.hpp"

namespace ui {

Component::~Component() {
  // The scope cancels its tasks when destroyed; drop it first so nothing of this component is
  // touched by a task that is being cancelled.
  scope_.reset();
}

void Component::attach(ViewContext& context) {
  context_ = &context;
  if (!scope_) scope_ = std::make_unique<runtime::Scope>(context.executor());
}

void Component::invalidate() {
  if (context_) context_->invalidate();
}

runtime::Scope& Component::scope() {
  if (!scope_) throw std::logic_error("component is not attached to a view");
  return *scope_;
}

void Component::spawn(runtime::Task<void> task) {
  scope().spawn(std::move(task));
}

Router& Component::router() {
  Router* r = context_ ? context_->router() : nullptr;
  if (!r) throw std::logic_error("the view has no router");
  return *r;
}

void Component::window_command(WindowCommand command) {
  if (context_) context_->window_command(command);
}

}  // namespace ui
